#pragma once

#include <QCoroTask>
#include <QStringList>

namespace vexa {

// Which connections the device uses now: any of "wifi", "ethernet",
// "mobile", "other", or none. A failure throws. The host installs the
// platform's query; tests install their own.
class NetworkTypeQuery
{
public:
    virtual ~NetworkTypeQuery() = default;
    virtual QCoro::Task<QStringList> connectionTypes() = 0;

    static NetworkTypeQuery *instance();
    // Not owned; nullptr goes back to Qt's network information.
    static void setInstance(NetworkTypeQuery *query);
};

// Through Qt's network information backend; without a backend it fails.
class QtNetworkTypeQuery : public NetworkTypeQuery
{
public:
    QCoro::Task<QStringList> connectionTypes() override;
};

} // namespace vexa
