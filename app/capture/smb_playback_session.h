#pragma once

#include "capture/loopback_http_server.h"
#include "capture/smb_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace vexa {

struct SmbConnectOptions
{
    SmbConnectionOptions connection;
    // When given, the object that waits for the connection (the share
    // browser). Gone by the time the connection stands, the new session is
    // closed at once and connect fails with a CancelledError, so nothing
    // that the object released is touched.
    QPointer<QObject> owner;
};

// One SMB share plus at most one loopback HTTP server that serves one of its
// files to the media engine, with byte ranges.
class SmbPlaybackSession : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kReadBytes = 1024 * 1024;

    ~SmbPlaybackSession() override;

    static QCoro::Task<std::unique_ptr<SmbPlaybackSession>> connect(QString host, QString password,
        QString share, QString user, SmbConnectOptions options = {});

    // The connection on which folders are listed.
    const std::shared_ptr<SmbConnection> &pool() const { return m_pool; }

    // Serves the file at path (relative to the share, "/"-separated) and
    // answers its loopback address; the previous address stops working.
    QCoro::Task<QUrl> serve(QString path);
    // Closes the server, then the connection.
    QCoro::Task<> close();

    // First and last byte (inclusive) for a "range" header, or none when the
    // request cannot be satisfied.
    static std::optional<std::pair<qint64, qint64>> parseSmbHttpRange(
        const std::optional<QByteArray> &header, qint64 size);

private:
    explicit SmbPlaybackSession(std::shared_ptr<SmbConnection> pool);
    void startServer();
    QCoro::Task<> handle(LoopbackHttpExchange *exchange);

    std::shared_ptr<SmbConnection> m_pool;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QString m_path;
    qint64 m_size = 0;
};

} // namespace vexa
