/*
 * Builds the parental questions as coroutines over the navigator's dialogs: asking for the PIN,
 * authorizing one entry, opening the settings and choosing a new PIN. Each awaits a dialog or page
 * and reads its result by type, so a dialog closed without an answer counts as a refusal. The
 * ParentalPrompts object exposes three of them to QML through answerForView(), which turns an
 * AppError into false. Guarded pointers are tested after the awaits because their objects can
 * vanish meanwhile.
 */
#include "parental/parental_prompts.h"

#include "core/app_error.h"
#include "parental/parental_controls.h"
#include "shell/navigator.h"
#include "shell/vexa_player_app_state.h"

#include <QCoreApplication>
#include <QJSEngine>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// The title is taken by value so that the coroutine owns it for as long as it is suspended.
QCoro::Task<QVariant> showPinDialog(QString title, bool newPin)
{
    QVariantMap properties{ { u"title"_s, title }, { u"newPin"_s, newPin } };
    QCoro::Task<QVariant> shown
        = Navigator::instance()->showDialog(QVariant(u"ParentalPinDialog"_s), properties);
    co_return co_await std::move(shown);
}

// A new-PIN dialog answers the digits as text; a cancel answers nothing.
std::optional<QString> enteredPin(const QVariant &result)
{
    // The type is tested before the value, because toString() would also turn a bool into text.
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    return result.toString();
}

// What views await: a failure is reported here and answers false, so no
// exception reaches the QML engine.
QCoro::Task<QVariant> answerForView(QCoro::Task<bool> task)
{
    try {
        co_return QVariant(co_await std::move(task));
    } catch (const AppError &error) {
        qWarning("parental prompt failed: %s", error.what());
    }
    co_return QVariant(false);
}

// Takes a copy of the item, since the reference passed by the QML caller need not outlive the wait
// for the PIN.
QCoro::Task<bool> authorizeMediaItem(MediaItem item)
{
    ParentalControls *controls = ParentalControls::instance();
    if (!controls || !item.isValid())
        co_return false;
    QCoro::Task<bool> authorizing
        = authorizeParentalEntry(ParentalPrompts::instance(), controls->resolve(item.get()));
    co_return co_await std::move(authorizing);
}

QCoro::Task<bool> openControlsForView(QPointer<QObject> context, QPointer<VexaPlayerAppState> app)
{
    QCoro::Task<> opening = openParentalControls(context, app);
    co_await std::move(opening);
    // True says the attempt ended without an error, not that the settings were shown: a refused
    // PIN also ends here.
    co_return true;
}

} // namespace

QCoro::Task<bool> requestParentalPin()
{
    QCoro::Task<QVariant> shown = showPinDialog(u"Ebeveyn PIN’i"_s, false);
    const QVariant result = co_await std::move(shown);
    // A dialog closed by a lock or a cancel gives no bool and so counts as not accepted.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

QCoro::Task<bool> authorizeParentalEntry(QPointer<QObject> context, ParentalEntry entry)
{
    QPointer<ParentalControls> controls = ParentalControls::instance();
    if (!controls)
        co_return false;
    // An entry that is already allowed is answered without showing a dialog.
    if (controls->allows(entry))
        co_return true;
    QCoro::Task<bool> asking = requestParentalPin();
    const bool accepted = co_await std::move(asking);
    if (!accepted || !context || !controls)
        co_return false;
    // The grant is made under the series key, which for an episode with a production title is
    // wider than the item. The entry is then judged again, so the answer is the protection's
    // decision and not just the accepted PIN.
    controls->grant(entry.seriesKey());
    co_return controls->allows(entry);
}

QCoro::Task<> openParentalControls(QPointer<QObject> context, QPointer<VexaPlayerAppState> app)
{
    ParentalControls *controls = ParentalControls::instance();
    if (!controls)
        co_return;
    // Without a record there is no PIN to ask for yet, so the settings open directly.
    if (controls->hasRecord()) {
        QCoro::Task<bool> asking = requestParentalPin();
        if (!co_await std::move(asking))
            co_return;
    }
    if (!context)
        co_return;
    Navigator *navigator = Navigator::instance();
    // Clears the pages above the first, so the settings page sits directly on it and going back
    // leads there.
    navigator->removeAboveFirst();
    QVariantMap properties{ { u"app"_s, QVariant::fromValue(app.data()) } };
    QCoro::Task<QVariant> page = navigator->push(QVariant(u"ParentalControlsScreen"_s), properties);
    co_await std::move(page);
}

QCoro::Task<bool> setNewParentalPin(
    QPointer<QObject> context, std::function<void(const QString &)> notice)
{
    QCoro::Task<QVariant> firstDialog = showPinDialog(u"Yeni PIN oluştur"_s, true);
    const std::optional<QString> first = enteredPin(co_await std::move(firstDialog));
    if (!first)
        co_return false;
    QCoro::Task<QVariant> secondDialog = showPinDialog(u"PIN’i tekrar gir"_s, true);
    const std::optional<QString> second = enteredPin(co_await std::move(secondDialog));
    if (!second || !context)
        co_return false;
    if (*first != *second) {
        // A mismatch stores nothing and does not reopen the dialogs; the caller has to start
        // again.
        if (notice)
            notice(u"PIN’ler aynı değil. Tekrar deneyin."_s);
        co_return false;
    }
    ParentalControls *controls = ParentalControls::instance();
    // Thrown rather than answered with false, since false already stands for a cancel, a mismatch
    // or a vanished asker.
    if (!controls)
        throw AppError(QString::fromUtf16(parental_text::kWriteUnconfirmed));
    QCoro::Task<QString> configuring = controls->configure(*first);
    const QString code = co_await std::move(configuring);
    // The PIN is in force from here on, whatever happens to the asker.
    if (!context)
        co_return true;
    QVariantMap properties{ { u"code"_s, code } };
    QCoro::Task<QVariant> shown
        = Navigator::instance()->showDialog(QVariant(u"ParentalRecoveryCodeDialog"_s), properties);
    co_await std::move(shown);
    co_return true;
}

QString groupRecoveryCode(const QString &code)
{
    QString grouped;
    // Steps through the code in fives: 20 digits become four groups with three spaces, a shorter
    // last group is kept as it is, and an empty code stays empty.
    for (qsizetype at = 0; at < code.size(); at += 5) {
        if (at > 0)
            grouped += u' ';
        grouped += code.mid(at, 5);
    }
    return grouped;
}

ParentalPrompts::ParentalPrompts(QObject *parent)
    : QObject(parent)
{
}

ParentalPrompts *ParentalPrompts::instance()
{
    // Made on the first call and owned by the application object, which therefore has to exist by
    // then.
    static ParentalPrompts *made = new ParentalPrompts(QCoreApplication::instance());
    return made;
}

ParentalPrompts *ParentalPrompts::create(QQmlEngine *, QJSEngine *)
{
    ParentalPrompts *prompts = instance();
    // Keeps the QML engine from taking ownership of an object that C++ code goes on using through
    // instance().
    QJSEngine::setObjectOwnership(prompts, QJSEngine::CppOwnership);
    return prompts;
}

QCoro::QmlTask ParentalPrompts::requestPin()
{
    return QCoro::QmlTask(answerForView(requestParentalPin()));
}

QCoro::QmlTask ParentalPrompts::authorize(const MediaItem &item)
{
    return QCoro::QmlTask(answerForView(authorizeMediaItem(item)));
}

QCoro::QmlTask ParentalPrompts::openControls(VexaPlayerAppState *app)
{
    // Passes this shared object as the context, so the request does not depend on the view that
    // made it staying alive.
    return QCoro::QmlTask(answerForView(openControlsForView(this, app)));
}

} // namespace vexa
