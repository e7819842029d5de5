/*
 * Runs smbd as a child process for as long as the object lives. The constructor works in a fixed
 * order: folders, a free port, the configuration, the password entry, the start, then polling the
 * port until it answers. A failed step stores its reason in m_problem and ends the constructor, so
 * callers have to look at problem() before using the rest. Files are written straight into the
 * share folder, so they can be added while the server runs. Dropping connections reads /proc,
 * which ties the class to Linux, and the destructor does it as well before it stops smbd.
 */
#pragma once

// A real smbd on 127.0.0.1 for the SMB tests, with a private configuration,
// password database and share in a temporary folder: SMB 3 only, encryption
// required. smbd must run as root to log users on; elsewhere the tests skip.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace vexa::test {

class SambaServer
{
public:
    SambaServer()
    {
        if (getuid() != 0) {
            m_problem = QStringLiteral("smbd needs root to log users on");
            return;
        }
        const passwd *account = getpwuid(getuid());
        user = QString::fromLocal8Bit(account->pw_name);
        const QDir root(m_folder.path());
        for (const char *name : { "private", "lock", "state", "cache", "pid", "ncalrpc", "share" })
            root.mkpath(QString::fromLatin1(name));
        sharePath = root.filePath(QStringLiteral("share"));
        {
            // Port 0 lets the system pick a free one. The block closes the probe, since smbd could
            // not bind the port while it is held.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        const QByteArray dir = m_folder.path().toUtf8();
        QFile conf(root.filePath(QStringLiteral("smb.conf")));
        conf.open(QIODevice::WriteOnly);
        // Unknown names are refused rather than turned into a guest, which the tests of refused
        // log-ons depend on.
        conf.write("[global]\n"
                   "server role = standalone server\n"
                   "server min protocol = SMB3\n"
                   "server smb encrypt = required\n"
                   "server signing = mandatory\n"
                   "smb ports = "
            + QByteArray::number(port)
            + "\n"
              "interfaces = 127.0.0.1\nbind interfaces only = yes\n"
              "private dir = "
            + dir + "/private\nlock directory = " + dir + "/lock\nstate directory = " + dir
            + "/state\ncache directory = " + dir + "/cache\npid directory = " + dir
            + "/pid\nncalrpc dir = " + dir + "/ncalrpc\nlog file = " + dir
            + "/log.%m\npassdb backend = tdbsam:" + dir
            + "/private/passdb.tdb\n"
              "map to guest = never\nload printers = no\nprintcap name = /dev/null\n"
              "disable spoolss = yes\n"
              "[media]\npath = "
            + sharePath.toUtf8() + "\nread only = yes\nvalid users = " + user.toUtf8() + "\n");
        // Writes out what is still buffered; smbpasswd and smbd read the file next.
        conf.close();
        m_conf = conf.fileName();

        QProcess passwords;
        passwords.start(QStringLiteral("smbpasswd"),
            { QStringLiteral("-c"), m_conf, QStringLiteral("-a"), QStringLiteral("-s"), user });
        // With -s the password is read from standard input, once and then again to confirm it.
        passwords.write(password.toUtf8() + '\n' + password.toUtf8() + '\n');
        passwords.closeWriteChannel();
        if (!passwords.waitForFinished(30000) || passwords.exitCode() != 0) {
            m_problem = QStringLiteral("smbpasswd failed");
            return;
        }
        // smbd signals its whole process group when it stops: give it its own.
        m_smbd.setChildProcessModifier([] { ::setpgid(0, 0); });
        // In the foreground smbd stays the process that QProcess knows, so its id is the parent id
        // that dropConnections looks for.
        m_smbd.start(QStringLiteral("smbd"),
            { QStringLiteral("--foreground"), QStringLiteral("--no-process-group"),
                QStringLiteral("-s"), m_conf });
        // Up to 200 tries of at most 100 ms plus a 50 ms pause, so about 30 s at the longest.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100))
                return;
            QTest::qWait(50);
        }
        m_problem = QStringLiteral("smbd did not start");
    }

    ~SambaServer()
    {
        if (m_smbd.state() != QProcess::NotRunning) {
            // The connection processes go first, so that none of them outlives smbd.
            dropConnections();
            m_smbd.terminate();
            if (!m_smbd.waitForFinished(10000))
                m_smbd.kill();
            m_smbd.waitForFinished(5000);
        }
    }

    // Empty when the server runs, else why it does not.
    const QString &problem() const { return m_problem; }

    void addFile(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = QDir(sharePath).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // Ends the server processes that serve open connections, as a network
    // failure would; answers how many there were.
    int dropConnections() const
    {
        int dropped = 0;
        const qint64 parent = m_smbd.processId();
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // A process may end between the listing and this read.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The command name stands in parentheses and may hold spaces, so splitting starts
            // after the last closing one. From "812 (smbd) S 800 ..." the rest is "S 800 ...", and
            // field 1 is the parent, 800.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
            name.open(QIODevice::ReadOnly);
            // Only the processes of client connections, not the helpers
            // (smbd-notifyd, cleanupd).
            if (fields.value(1).toLongLong() == parent && name.readAll().trimmed() == "smbd")
                dropped += ::kill(pid_t(pid), SIGKILL) == 0 ? 1 : 0;
        }
        return dropped;
    }

    QString user;
    QString password = QStringLiteral("Gizli parola 1");
    QString sharePath;
    quint16 port = 0;

private:
    // First of the private members, so the folder is removed after the process object is gone.
    QTemporaryDir m_folder;
    QString m_conf;
    QProcess m_smbd;
    QString m_problem;
};

} // namespace vexa::test
