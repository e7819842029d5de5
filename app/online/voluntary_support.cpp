/*
 * Keeps one notice object for the run and opens the page that shows it. Each page state calls
 * load() on that shared object while being constructed.
 */
#include "online/voluntary_support.h"

#include "shell/navigator.h"
#include "shell/vexa_player_app_state.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

VoluntarySupport::VoluntarySupport(QObject *parent)
    : QObject(parent)
{
}

VoluntarySupport *VoluntarySupport::instance()
{
    // The application owns the object, and QPointer turns null when it is deleted, so a later call
    // never returns a dangling pointer.
    static QPointer<VoluntarySupport> made;
    if (!made)
        made = new VoluntarySupport(QCoreApplication::instance());
    return made;
}

void VoluntarySupport::load()
{
    m_message = u"Gönüllü destek ödemeleri henüz kullanıma açılmadı. VA ZIDA RODAVU’ı destek "
                u"vermeden kullanmaya devam edebilirsiniz."_s;
    Q_EMIT messageChanged();
}

VoluntarySupportScreenState::VoluntarySupportScreenState(QObject *parent)
    : QObject(parent)
    , m_support(VoluntarySupport::instance())
{
    m_support->load();
}

QCoro::Task<> showVoluntarySupport(QPointer<VexaPlayerAppState> app)
{
    // An app state already destroyed goes in as a null pointer.
    QVariantMap properties{ { u"app"_s, QVariant::fromValue(app.data()) } };
    QCoro::Task<QVariant> page
        = Navigator::instance()->push(QVariant(u"VoluntarySupportScreen"_s), properties);
    co_await std::move(page);
}

} // namespace vexa
