#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

class UserCollections;

// Adds an item to "my list" or takes it out. onFailure runs only while
// context still exists, so a control that went away shows nothing.
void toggleCardList(QObject *context, UserCollections *collections, const QString &id,
    std::function<void(const QString &notice)> onFailure);

// The list toggle as views reach it: one per control that offers it.
class CardListToggle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("catalog/user_collections.h")

public:
    static constexpr char16_t kFailureNotice[] = u"Seçim kaydedilemedi. Tekrar deneyin.";

    explicit CardListToggle(QObject *parent = nullptr);

    Q_INVOKABLE void toggle(vexa::UserCollections *collections, const QString &id);

Q_SIGNALS:
    void failed(const QString &notice);
};

} // namespace vexa
