#pragma once

// The mpv command-line player, started with given options and driven
// through its JSON IPC socket, for benchmarks that set our libmpv wrapper
// beside it. Its output goes nowhere, so that a full pipe never holds it up.

#include "common/process_probe.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <optional>

namespace vexa::bench {

class MpvCommandLine
{
public:
    // socketPath: a path in a temporary folder, one per player.
    MpvCommandLine(const QStringList &options, const QString &socketPath)
    {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("mpv"),
            options + QStringList{ QStringLiteral("--input-ipc-server=") + socketPath });
        m_process.waitForStarted();
        for (int i = 0; i < 500 && m_socket.state() != QLocalSocket::ConnectedState; ++i) {
            m_socket.connectToServer(socketPath);
            if (!m_socket.waitForConnected(20))
                QThread::msleep(10);
        }
    }
    ~MpvCommandLine()
    {
        send({ QStringLiteral("quit") });
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    MpvCommandLine(const MpvCommandLine &) = delete;
    MpvCommandLine &operator=(const MpvCommandLine &) = delete;

    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    qint64 processId() const { return m_process.processId(); }

    void send(const QStringList &command) { sendArray(QJsonArray::fromStringList(command)); }
    void sendArray(const QJsonArray &command, qint64 requestId = 0)
    {
        QJsonObject message{ { QStringLiteral("command"), command } };
        if (requestId)
            message.insert(QStringLiteral("request_id"), requestId);
        m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
    }

    // Reads messages until an event of that name (and, with a property, a
    // change of it to true) arrives; false after the limit.
    bool waitForEvent(
        const QString &event, const QString &property = QString(), int limitMs = 60000)
    {
        return waitFor(limitMs, [&](const QJsonObject &message) {
            if (message.value(QStringLiteral("event")).toString() != event)
                return false;
            return property.isEmpty()
                || (message.value(QStringLiteral("name")).toString() == property
                    && message.value(QStringLiteral("data")).toBool());
        });
    }

    // The property's value as a number; empty when the player refuses it or
    // does not answer in time. Events read meanwhile are dropped.
    std::optional<double> number(const QString &name, int limitMs = 5000)
    {
        const qint64 id = ++m_lastRequest;
        sendArray(QJsonArray{ QStringLiteral("get_property"), name }, id);
        std::optional<double> value;
        waitFor(limitMs, [&](const QJsonObject &message) {
            if (message.value(QStringLiteral("request_id")).toInteger() != id)
                return false;
            if (message.value(QStringLiteral("error")).toString() == QStringLiteral("success"))
                value = message.value(QStringLiteral("data")).toDouble();
            return true;
        });
        return value;
    }

    void drain()
    {
        m_socket.waitForReadyRead(20);
        m_socket.readAll();
    }

    // Processor seconds of the player and anything it started.
    double cpuSeconds() const { return processTreeCpuSeconds(m_process.processId()); }

private:
    template <typename Match> bool waitFor(int limitMs, Match match)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            while (m_socket.canReadLine())
                if (match(QJsonDocument::fromJson(m_socket.readLine()).object()))
                    return true;
            m_socket.waitForReadyRead(50);
        }
        return false;
    }

    QProcess m_process;
    QLocalSocket m_socket;
    qint64 m_lastRequest = 0;
};

} // namespace vexa::bench
