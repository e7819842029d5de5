/*
 * Builds the shared services in member order, so the stored dependencies are in place before the
 * host and parental services read them. The destructor withdraws the process-wide parental
 * instance and closes the guide while both objects still live; as children they are deleted
 * afterwards by QObject.
 */
#include "shell/app_services.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "guide/epg_service.h"
#include "parental/parental_controls.h"
#include "platform/host_services.h"

#include <QNetworkAccessManager>

namespace vexa {

namespace {

ParentalControls *makeParental(const AppServices::Dependencies &dependencies, QObject *parent)
{
    ParentalControls::Options options;
    // Zero or less keeps the count that Options starts with.
    if (dependencies.parentalIterations > 0)
        options.iterations = dependencies.parentalIterations;
    // Both stores are dereferenced here, so neither may be null.
    return new ParentalControls(
        *dependencies.secureStore, *dependencies.preferences, std::move(options), parent);
}

} // namespace

AppServices::AppServices(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_host(std::make_unique<HostServices>(m_dependencies.hostSender, m_dependencies.requestClose))
    , m_parental(makeParental(m_dependencies, this))
    , m_epg(new EpgService({}, this))
    , m_collections(new UserCollections(m_dependencies.database, this))
    , m_catalog(new LibraryCatalog(this))
    , m_network(new QNetworkAccessManager(this))
{
    // An instance installed earlier stays in place.
    if (!ParentalControls::instance())
        ParentalControls::setInstance(m_parental);
}

AppServices::~AppServices()
{
    // An instance that somebody else installed is left alone.
    if (ParentalControls::instance() == m_parental)
        ParentalControls::setInstance(nullptr);
    m_epg->close();
}

} // namespace vexa
