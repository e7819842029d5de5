/*
 * Keeps the category keys behind one lock button current and locks or unlocks them together. A
 * change of category, kind or protection state goes to protectionChanged, which starts an
 * asynchronous refresh; its result lands in m_keys, from which the visibility, the locked state
 * and the tooltip are derived, and keysChanged announces them.
 */
#include "parental/parental_category_button_state.h"

#include "core/detached_task.h"
#include "parental/parental_category_keys.h"
#include "parental/parental_controls.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

ParentalCategoryButtonState::ParentalCategoryButtonState(QObject *parent)
    : ParentalLockButtonState(parent)
{
}

void ParentalCategoryButtonState::setCategory(const QString &category)
{
    if (m_category == category)
        return;
    m_category = category;
    Q_EMIT categoryChanged();
    protectionChanged();
}

void ParentalCategoryButtonState::setKind(const QString &kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT categoryChanged();
    protectionChanged();
}

bool ParentalCategoryButtonState::locked() const
{
    if (m_keys.isEmpty() || !controls())
        return false;
    const QSet<QString> denied = controls()->denied();
    // One key that is not denied makes the category count as unlocked: with two sources and one
    // denied, the next storeLock denies both.
    for (const QString &key : m_keys) {
        if (!denied.contains(key))
            return false;
    }
    return true;
}

QString ParentalCategoryButtonState::toolTip() const
{
    return locked() ? u"Ebeveyn kilidini kaldır"_s : u"Ebeveyn kilidi"_s;
}

QCoro::Task<> ParentalCategoryButtonState::storeLock(ParentalControls &controls)
{
    return controls.setDeniedKeys(m_keys, !locked());
}

void ParentalCategoryButtonState::protectionChanged()
{
    if (!controls()) {
        m_keys.clear();
        Q_EMIT keysChanged();
        return;
    }
    // Only the newest refresh may store its keys: if number 4 is still waiting when 5 starts, 4
    // finds the generation changed and drops its result.
    runDetached(refresh(this, ++m_generation));
}

QCoro::Task<> ParentalCategoryButtonState::refresh(
    QPointer<ParentalCategoryButtonState> self, quint64 generation)
{
    QCoro::Task<std::shared_ptr<const ParentalCategoryKeys::Groups>> grouping
        = ParentalCategoryKeys::of(self->controls()->inventory());
    const std::shared_ptr<const ParentalCategoryKeys::Groups> groups = co_await std::move(grouping);
    // The button may have been destroyed during the wait, so the pointer is tested before any
    // member is read.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_keys = groups->value(ParentalCategoryKeys::group(self->m_kind, self->m_category));
    Q_EMIT self->keysChanged();
}

} // namespace vexa
