#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vexa {

// Hands web addresses to the system: the default browser or another outside
// application. The host installs the platform's opener; tests install a
// scripted one.
class LinkOpener
{
public:
    enum class Target { External, InApplication };

    virtual ~LinkOpener() = default;

    // True when an application took the address.
    virtual QCoro::Task<bool> open(QUrl url, Target target) = 0;

    // The opener in use: the installed one, else the desktop's.
    static LinkOpener *instance();
    // Not owned; nullptr goes back to the desktop's.
    static void setInstance(LinkOpener *opener);
};

// Through the desktop's URL handlers.
class DesktopLinkOpener : public LinkOpener
{
public:
    QCoro::Task<bool> open(QUrl url, Target target) override;
};

// Views open links with it and need no answer.
class Links : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Links(QObject *parent);
    static Links *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void openExternal(const QUrl &url);
};

} // namespace vexa
