/*
 * Turns the registered catalogue into the rows of one settings tab and answers their lock state to
 * the view. Building is kept apart from showing: build is static and touches no member, and its
 * result goes to setRows together with the tab it was built for. setStates supplies the lock sets
 * separately, so a changed lock refreshes the rows without rebuilding them. data joins both,
 * looking a row's keys up in the sets when it is asked.
 */
#include "parental/parental_rows_model.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// The tab decides what counts as one row, since build merges entries whose keys are equal here. A
// number outside the enum is treated as Items.
QString keyFor(const ParentalEntry &entry, int tab)
{
    switch (tab) {
    case ParentalRowsModel::Sources:
        return entry.sourceKey();
    case ParentalRowsModel::Categories:
        return entry.categoryKey();
    case ParentalRowsModel::Series:
        return entry.seriesKey();
    default:
        return entry.itemKey();
    }
}

QString labelFor(const ParentalEntry &entry, int tab)
{
    switch (tab) {
    case ParentalRowsModel::Sources:
        return entry.sourceName();
    case ParentalRowsModel::Categories:
        return entry.category().isEmpty() ? u"Diğer"_s : entry.category();
    case ParentalRowsModel::Series:
        return entry.seriesTitle().isEmpty() ? entry.title() : entry.seriesTitle();
    default:
        return entry.title();
    }
}

} // namespace

std::vector<ParentalRow> ParentalRowsModel::build(
    const QList<ParentalEntry> &inventory, int tab, const QString &search)
{
    std::vector<ParentalRow> rows;
    QSet<QString> seen;
    for (const ParentalEntry &entry : inventory) {
        // Other kinds must go before labelFor, whose fallback to the title would list them as
        // series.
        if (tab == Series && entry.kind() != u"series")
            continue;
        const QString label = labelFor(entry, tab);
        // The search runs before duplicates are dropped, so a key whose first entry does not match
        // can still appear through a later entry, which then supplies the label, source and kind.
        if (!search.isEmpty() && !(label + u' ' + entry.sourceName()).toLower().contains(search))
            continue;
        QString key = keyFor(entry, tab);
        if (seen.contains(key))
            continue;
        // The set takes its copy first, because the next statement moves the key away.
        seen.insert(key);
        rows.push_back(ParentalRow{
            std::move(key), label, entry.sourceName(), entry.kind(), entry.categoryKey() });
    }
    std::stable_sort(rows.begin(), rows.end(),
        [](const ParentalRow &a, const ParentalRow &b) { return a.label < b.label; });
    return rows;
}

QString ParentalRowsModel::kindLabel(const QString &kind)
{
    if (kind == u"live")
        return u"Canlı TV"_s;
    if (kind == u"series")
        return u"Diziler"_s;
    return u"Filmler"_s;
}

void ParentalRowsModel::setRows(std::vector<ParentalRow> rows, int tab)
{
    // Rows and tab change inside one reset because data reads both; a view must not see new rows
    // with the old tab's subtitles.
    beginResetModel();
    m_rows = std::move(rows);
    m_tab = tab;
    endResetModel();
}

void ParentalRowsModel::setStates(QSet<QString> denied, QSet<QString> allowed, bool childMode)
{
    m_denied = std::move(denied);
    m_allowed = std::move(allowed);
    m_childMode = childMode;
    // Without rows the last index would be -1, which is no valid range.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

bool ParentalRowsModel::locked(int index) const
{
    return m_denied.contains(row(index).key);
}

bool ParentalRowsModel::allowed(int index) const
{
    // Looks up the category rather than the row's own key, so a series or item row follows its
    // category.
    return m_allowed.contains(row(index).categoryKey);
}

bool ParentalRowsModel::childToggle() const
{
    return m_tab == Categories && m_childMode;
}

int ParentalRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ParentalRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ParentalRow &shown = m_rows.at(std::size_t(index.row()));
    switch (role) {
    case KeyRole:
        return shown.key;
    case Qt::DisplayRole:
    case LabelRole:
        return shown.label;
    case SubtitleRole:
        return m_tab == Sources ? u"Liste kilidi"_s
                                : shown.sourceName + u" · "_s + kindLabel(shown.kind);
    case LockedRole:
        return locked(index.row());
    case AllowedRole:
        return allowed(index.row());
    case LeadingIconRole:
        if (childToggle())
            return allowed(index.row()) ? u"check-circle"_s : u"block"_s;
        return locked(index.row()) ? u"lock"_s : u"lock-open"_s;
    case ChildToggleRole:
        return childToggle();
    default:
        return {};
    }
}

QHash<int, QByteArray> ParentalRowsModel::roleNames() const
{
    return {
        { KeyRole, "rowKey" },
        { LabelRole, "label" },
        { SubtitleRole, "subtitle" },
        { LockedRole, "locked" },
        { AllowedRole, "allowed" },
        { LeadingIconRole, "leadingIcon" },
        { ChildToggleRole, "childToggle" },
    };
}

} // namespace vexa
