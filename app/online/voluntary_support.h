#pragma once

#include "shell/vexa_player_app_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// The voluntary support state of the run: one instance, made on first use.
// Support payments are not open, so it carries no offers, only the notice
// that says so. It stores nothing.
class VoluntarySupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One instance for the run")
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    static VoluntarySupport *instance();

    QString message() const { return m_message; }
    // Sets the notice at once, within the call.
    void load();

Q_SIGNALS:
    void messageChanged();

private:
    explicit VoluntarySupport(QObject *parent);

    QString m_message;
};

// The support page's state: the run's VoluntarySupport, loaded each time a
// page is made, so the notice shows from the first frame.
class VoluntarySupportScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vexa::VoluntarySupport *support READ support CONSTANT)

public:
    explicit VoluntarySupportScreenState(QObject *parent = nullptr);

    VoluntarySupport *support() const { return m_support; }

private:
    VoluntarySupport *m_support;
};

// Opens the support page; completes when it is closed.
QCoro::Task<> showVoluntarySupport(QPointer<VexaPlayerAppState> app);

} // namespace vexa
