#pragma once

#include "catalog/user_collections.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

class UserCollections;

// The home's main menu: its entries in order, each a value, a text and an
// icon, and the playback and trailer settings dialog that it opens. Texts
// that the menu translates are translated when the entries are read.
class MainMenuState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool largeText READ largeText WRITE setLargeText NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(vexa::UserCollections *collections READ collections WRITE setCollections NOTIFY
            collectionsChanged)

public:
    explicit MainMenuState(QObject *parent = nullptr);

    bool largeText() const { return m_largeText; }
    void setLargeText(bool largeText);
    // Maps with "value", "text" and "icon" (empty without one).
    QVariantList entries() const;

    UserCollections *collections() const { return m_collections; }
    void setCollections(UserCollections *collections);

    // The settings dialog's switches; a failed write says so for 4 s.
    Q_INVOKABLE void setAutoNext(bool value);
    Q_INVOKABLE void setAutoPreview(bool value);
    Q_INVOKABLE void setPreviewWifiOnly(bool value);

    // Runs a save and reports its failure.
    QCoro::Task<> savePreference(std::function<QCoro::Task<>()> action);

Q_SIGNALS:
    void entriesChanged();
    void collectionsChanged();
    void notice(const QString &text);

private:
    bool m_largeText = false;
    QPointer<UserCollections> m_collections;
};

} // namespace vexa
