#pragma once

#include "models/media_item.h"
#include "parental/parental_entry.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace vexa {

class VexaPlayerAppState;

// The one way every screen asks for the parental PIN: the PIN dialog titled
// "Ebeveyn PIN’i". True only when the dialog closes accepting the PIN; a
// cancel, or a lock that closes the dialog, answers false. It does not check
// whether protection is enabled; callers do.
QCoro::Task<bool> requestParentalPin();

// True at once when the entry is allowed; otherwise asks for the PIN and, once
// accepted and while the asking object still exists, opens the entry's series
// key (the item key for anything but an episode) until the next lock and
// answers the decision again. A grant refused for lack of rights throws.
QCoro::Task<bool> authorizeParentalEntry(QPointer<QObject> context, ParentalEntry entry);

// The parental settings page: asks for the PIN first when a record exists,
// then removes every page above the first and opens "ParentalControlsScreen".
QCoro::Task<> openParentalControls(QPointer<QObject> context, QPointer<VexaPlayerAppState> app);

// Asks for a new PIN twice, stores it and shows the new recovery code until
// the viewer confirms it was saved. False when a dialog was cancelled or the
// two PINs differ (notice gets the text to show); true once the PIN is in
// force, also when the asking object went away meanwhile. Errors of storing
// pass to the caller.
QCoro::Task<bool> setNewParentalPin(
    QPointer<QObject> context, std::function<void(const QString &)> notice);

// "01234567890123456789" → "01234 56789 01234 56789".
QString groupRecoveryCode(const QString &code);

// The prompts above for views.
class ParentalPrompts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ParentalPrompts(QObject *parent);

    static ParentalPrompts *instance();
    static ParentalPrompts *create(QQmlEngine *, QJSEngine *);

    // Resolves to true or false.
    Q_INVOKABLE QCoro::QmlTask requestPin();
    // The item's registered entry, authorised as authorizeParentalEntry does.
    Q_INVOKABLE QCoro::QmlTask authorize(const vexa::MediaItem &item);
    Q_INVOKABLE QCoro::QmlTask openControls(vexa::VexaPlayerAppState *app);
    Q_INVOKABLE QString groupCode(const QString &code) const { return groupRecoveryCode(code); }
};

} // namespace vexa
