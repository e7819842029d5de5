#pragma once

#include "catalog/catalog_categories.h"
#include "catalog/catalog_category_rows.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// A working copy of the order and hidden set of every category, edited per
// tab (home, live TV, films, series) and saved as the home layout. The copy
// is made once and survives tab changes and failed saves. Interface thread
// only.
class DesktopCategoryLayoutEditorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vexa::LibraryCatalog *catalog READ catalog WRITE setCatalog NOTIFY inputsChanged)
    Q_PROPERTY(vexa::UserCollections *collections READ collections WRITE setCollections NOTIFY
            inputsChanged)
    // The tab to start on: 0 live, 1 films, 2 series, -1 home.
    Q_PROPERTY(int onlyKind READ onlyKind WRITE setOnlyKind NOTIFY inputsChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(vexa::CatalogCategoryRowModel *rows READ rows CONSTANT)

public:
    explicit DesktopCategoryLayoutEditorState(QObject *parent = nullptr);

    LibraryCatalog *catalog() const { return m_catalog; }
    void setCatalog(LibraryCatalog *catalog);
    UserCollections *collections() const { return m_collections; }
    void setCollections(UserCollections *collections);
    int onlyKind() const { return m_onlyKind; }
    void setOnlyKind(int kind);

    // Takes the starting tab and the working copy.
    Q_INVOKABLE void start();

    int tab() const { return m_tab; }
    void setTab(int tab);
    bool saving() const { return m_saving; }
    CatalogCategoryRowModel *rows() const { return m_rows; }
    // Keys of the whole working order.
    QStringList orderKeys() const;
    QStringList hiddenKeys() const { return m_hidden; }

    Q_INVOKABLE void reset();
    Q_INVOKABLE void reorder(int from, int to);
    Q_INVOKABLE void moveUp(int row) { reorder(row, row - 1); }
    Q_INVOKABLE void moveDown(int row) { reorder(row, row + 1); }
    Q_INVOKABLE void toggleHidden(int row);
    // "Vazgeç": the stored layout again, then closeRequested.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void save();
    QCoro::Task<> saveLayout();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void closeRequested();
    void notice(const QString &text, int durationMs);

private:
    QList<CatalogCategory> visibleDraft() const;
    bool shownOnTab(const CatalogCategory &category) const;
    void rebuildRows();

    QPointer<LibraryCatalog> m_catalog;
    QPointer<UserCollections> m_collections;
    int m_onlyKind = -1;
    int m_tab = 0;
    bool m_saving = false;
    QList<CatalogCategory> m_order;
    QStringList m_hidden;
    CatalogCategoryRowModel *m_rows;
};

} // namespace vexa
