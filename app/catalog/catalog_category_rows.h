#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// One category row of the sidebar or of the layout editor.
struct CatalogCategoryRow
{
    QString objectKey; // the row's interface key
    QString categoryKey; // "movie|Aksiyon"; empty for "Tümü"
    QString title; // the category name
    QString label; // what the row reads
    QString kindName;
    int count = 0;
    bool chosen = false;
    bool hidden = false;
    bool builtin = false;
};

class CatalogCategoryRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sidebar and the layout editor")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ObjectKeyRole = Qt::UserRole + 1,
        CategoryKeyRole,
        TitleRole,
        LabelRole,
        KindNameRole,
        EntryCountRole,
        ChosenRole,
        HiddenRole,
        BuiltinRole,
        FirstRole,
        LastRole,
    };

    explicit CatalogCategoryRowModel(QObject *parent = nullptr);

    void setRows(QList<CatalogCategoryRow> rows);
    const QList<CatalogCategoryRow> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<CatalogCategoryRow> m_rows;
};

} // namespace vexa
