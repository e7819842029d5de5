#pragma once

// One connection to one SMB share, driven from a background worker: every
// call of the SMB client runs there, one after another, and is awaited on
// the interface thread. SMB 3 only with encryption required (which also
// authenticates every message); never a guest log-on or an older dialect.
// The password stays in memory only while the connection is open, so that a
// broken connection can be made again, and is wiped when it closes.

#include "core/app_error.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QThreadPool;

namespace vexa {

// A failure of the SMB client; code() is the client's errno value.
class SmbError : public AppError
{
public:
    SmbError(QString message, int code);
    int code() const { return m_code; }

private:
    int m_code;
};

class SmbTimeoutError : public SmbError
{
public:
    using SmbError::SmbError;
};

struct SmbEntry
{
    enum class Type { Directory, File, Link };
    QString name;
    Type type = Type::File;
    qint64 size = 0;
};

struct SmbFileStatus
{
    bool isFile = false;
    bool isDirectory = false;
    qint64 size = 0;
};

struct SmbConnectionOptions
{
    // 0: the standard port.
    quint16 port = 0;
    std::chrono::milliseconds timeout{ 30000 };
};

class SmbConnection : public QObject
{
    Q_OBJECT
public:
    ~SmbConnection() override;

    // Connects and logs on; fails with the client's error.
    static QCoro::Task<std::shared_ptr<SmbConnection>> open(QString host, QString share,
        QString user, QString password, SmbConnectionOptions options = {});

    // Paths are relative to the share root, "/"-separated; "" is the root.
    // The entries come in the server's order, without "." and "..".
    QCoro::Task<QList<SmbEntry>> list(QString path);
    QCoro::Task<SmbFileStatus> status(QString path);
    // At most length bytes from offset; fewer at the end of the file.
    QCoro::Task<QByteArray> read(QString path, qint64 offset, qint64 length);
    // Waits for the calls still running; later calls fail.
    QCoro::Task<> close();
    bool isClosed() const { return m_closed; }

    struct Context;

private:
    SmbConnection();

    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<Context> m_context;
    bool m_closed = false;
};

} // namespace vexa
