#pragma once

#include "catalog/catalog_category_rows.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vexa {

// The wide layout's left column: the five sections of the home and the
// visible categories of the current one, each of which can be hidden.
// Follows the catalogue and the collections. Interface thread only.
class DesktopCatalogSidebarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vexa::LibraryCatalog *catalog READ catalog WRITE setCatalog NOTIFY inputsChanged)
    Q_PROPERTY(vexa::UserCollections *collections READ collections WRITE setCollections NOTIFY
            inputsChanged)
    // 0 home, 1 live TV, 2 categories, 3 films, 4 series.
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY inputsChanged)
    Q_PROPERTY(QVariant category READ category WRITE setCategory NOTIFY inputsChanged)
    Q_PROPERTY(QVariant homeShelf READ homeShelf WRITE setHomeShelf NOTIFY inputsChanged)
    Q_PROPERTY(bool hasList READ hasList NOTIFY inputsChanged)
    Q_PROPERTY(QString listKey READ listKey NOTIFY inputsChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY inputsChanged)
    Q_PROPERTY(bool headingTranslated READ isHomeSection NOTIFY inputsChanged)
    Q_PROPERTY(vexa::CatalogCategoryRowModel *rows READ rows CONSTANT)

public:
    explicit DesktopCatalogSidebarState(QObject *parent = nullptr);

    LibraryCatalog *catalog() const { return m_catalog; }
    void setCatalog(LibraryCatalog *catalog);
    UserCollections *collections() const { return m_collections; }
    void setCollections(UserCollections *collections);
    int section() const { return m_section; }
    void setSection(int section);
    QVariant category() const { return m_category; }
    void setCategory(const QVariant &category);
    QVariant homeShelf() const { return m_homeShelf; }
    void setHomeShelf(const QVariant &shelf);

    bool hasList() const { return m_section != 2; }
    bool isHomeSection() const { return m_section == 0; }
    QString listKey() const;
    QString heading() const;
    CatalogCategoryRowModel *rows() const { return m_rows; }

    // A row of the category list was chosen.
    Q_INVOKABLE void choose(int row);
    // Hides the category of that row (not "Tümü").
    Q_INVOKABLE void hide(int row);
    QCoro::Task<> hideCategory(int row);

Q_SIGNALS:
    void inputsChanged();
    void sectionChosen(int section);
    void categoryChosen(const QVariant &category);
    void homeShelfChosen(const QVariant &shelf);
    void notice(const QString &text, int durationMs);

private:
    void rebuildRows();

    QPointer<LibraryCatalog> m_catalog;
    QPointer<UserCollections> m_collections;
    int m_section = 0;
    QVariant m_category;
    QVariant m_homeShelf;
    CatalogCategoryRowModel *m_rows;
};

} // namespace vexa
