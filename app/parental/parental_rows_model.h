#pragma once

#include "parental/parental_entry.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vexa {

// One row of the parental settings list: a source, category, series or item
// of the registered catalogue, with the state of its lock.
struct ParentalRow
{
    QString key;
    QString label;
    QString sourceName;
    QString kind;
    QString categoryKey;
};

// The rows of one tab of the parental settings, built off the interface
// thread from the registered catalogue, and their lock states.
class ParentalRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the parental settings screen")

public:
    enum Tab { Sources = 0, Categories = 1, Series = 2, Items = 3 };
    enum Role {
        KeyRole = Qt::UserRole + 1,
        LabelRole,
        SubtitleRole,
        LockedRole,
        AllowedRole,
        LeadingIconRole,
        ChildToggleRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Rows per distinct key of the tab, each represented by its first entry,
    // sorted by label; search is lower-case text matched against the label
    // and the source name.
    static std::vector<ParentalRow> build(
        const QList<ParentalEntry> &inventory, int tab, const QString &search);
    static QString kindLabel(const QString &kind);

    void setRows(std::vector<ParentalRow> rows, int tab);
    void setStates(QSet<QString> denied, QSet<QString> allowed, bool childMode);
    const ParentalRow &row(int index) const { return m_rows.at(std::size_t(index)); }
    bool locked(int index) const;
    bool allowed(int index) const;
    bool childToggle() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<ParentalRow> m_rows;
    int m_tab = Categories;
    QSet<QString> m_denied;
    QSet<QString> m_allowed;
    bool m_childMode = false;
};

} // namespace vexa
