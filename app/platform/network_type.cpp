/*
 * Reports the device's connection as a list of at most one name, taken from Qt's network
 * information. The query in use is the installed one, or a Qt-backed one created on first use.
 * Reachability is looked at first, then the medium, and reachability again when the medium is
 * unknown.
 */
#include "platform/network_type.h"

#include "core/app_error.h"

#include <QNetworkInformation>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

NetworkTypeQuery *g_installed = nullptr;

} // namespace

NetworkTypeQuery *NetworkTypeQuery::instance()
{
    static QtNetworkTypeQuery qt;
    return g_installed ? g_installed : &qt;
}

void NetworkTypeQuery::setInstance(NetworkTypeQuery *query)
{
    g_installed = query;
}

QCoro::Task<QStringList> QtNetworkTypeQuery::connectionTypes()
{
    // The instance is null until a backend is loaded, so the first call loads one and later calls
    // reuse it.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::load(QNetworkInformation::Feature::Reachability)) {
        throw AppError(u"Bağlantı türü öğrenilemedi."_s);
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    // Without a link the medium does not matter, so this comes before the switch.
    if (information->reachability() == QNetworkInformation::Reachability::Disconnected)
        co_return QStringList();
    switch (information->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        co_return QStringList{ u"wifi"_s };
    case QNetworkInformation::TransportMedium::Ethernet:
        co_return QStringList{ u"ethernet"_s };
    case QNetworkInformation::TransportMedium::Cellular:
        co_return QStringList{ u"mobile"_s };
    case QNetworkInformation::TransportMedium::Bluetooth:
        co_return QStringList{ u"other"_s };
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    // Backends that cannot tell the medium (Linux's) report a usable link as
    // unknown; a desktop's link is wired or wireless, so it counts.
    if (information->reachability() == QNetworkInformation::Reachability::Online)
        co_return QStringList{ u"ethernet"_s };
    // An unknown medium with only local, site or unknown reachability ends here as no connection.
    co_return QStringList();
}

} // namespace vexa
