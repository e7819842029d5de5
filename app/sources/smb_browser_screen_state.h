#pragma once

#include "capture/smb_connection.h"
#include "capture/smb_playback_session.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vexa {

// The C++ form of the share browser's file callback: plays the chosen file
// of the session and completes when its playback has ended; a failure means
// that the file could not be played.
class SmbFileOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that opens the share browser")
public:
    using Open = std::function<QCoro::Task<>(SmbPlaybackSession *session, QString path)>;
    explicit SmbFileOpener(Open open, QObject *parent = nullptr);
    QCoro::Task<> open(SmbPlaybackSession *session, QString path) const;

private:
    Open m_open;
};

// The rows of the folder shown: its folders and playable files, in the
// server's order.
class SmbFolderModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, DirectoryRole, SizeTextRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(const QList<SmbEntry> &entries);
    const SmbEntry &at(int row) const { return m_rows.at(row); }

private:
    QList<SmbEntry> m_rows;
};

// The SMB share browser: connects to one share over SMB 3, walks its
// folders and hands a chosen media file to the file callback. Owns the
// session it opens and closes it when it replaces it and when it goes.
// Nothing typed is stored; the password is emptied once connected.
// Interface thread only.
class SmbBrowserScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY fieldsChanged)
    Q_PROPERTY(QString share READ share WRITE setShare NOTIFY fieldsChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *rows READ rows CONSTANT)
    // An SmbFileOpener, or a JS function (session, path) that plays at once.
    Q_PROPERTY(QVariant fileChosenHandler READ fileChosenHandler WRITE setFileChosenHandler NOTIFY
            fileChosenHandlerChanged)

public:
    static constexpr char16_t kConnectFailed[]
        = u"Paylaşıma bağlanılamadı. Sunucu, paylaşım, kullanıcı ve SMB3 desteğini kontrol edin.";
    static constexpr char16_t kFolderFailed[] = u"Klasör açılamadı.";
    static constexpr char16_t kFileFailed[] = u"Dosya oynatılamadı.";

    explicit SmbBrowserScreenState(QObject *parent = nullptr);
    // Closes the open session without waiting.
    ~SmbBrowserScreenState() override;

    // Port and time limit of the connections made (tests use a private smbd).
    void setConnectionOptions(SmbConnectionOptions options) { m_connection = options; }

    QString server() const { return m_server; }
    void setServer(const QString &text);
    QString share() const { return m_share; }
    void setShare(const QString &text);
    QString user() const { return m_user; }
    void setUser(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool connected() const { return m_session != nullptr; }
    // "/" and the share as typed, then "/" and the folder path below the root.
    QString location() const;
    QString folderPath() const { return m_folderPath; }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    QAbstractListModel *rows() const { return m_rows; }
    SmbPlaybackSession *session() const { return m_session.get(); }
    QVariant fileChosenHandler() const { return m_handler; }
    void setFileChosenHandler(const QVariant &handler);

    static bool isMedia(const QString &name);
    static QString sizeText(qint64 bytes);

    Q_INVOKABLE void connectToShare();
    Q_INVOKABLE void openParent();
    // A row: a folder opens, a file goes to the file callback.
    Q_INVOKABLE void choose(int row);

    QCoro::Task<> connectFlow();
    QCoro::Task<> openFolder(QString path);
    QCoro::Task<> chooseFile(QString path);

Q_SIGNALS:
    void fieldsChanged();
    void changed();
    void fileChosenHandlerChanged();

private:
    void setBusy(bool busy);
    QCoro::Task<> handOver(SmbPlaybackSession *session, QString path);

    SmbConnectionOptions m_connection;
    QString m_server;
    QString m_share;
    QString m_user;
    QString m_password;
    std::unique_ptr<SmbPlaybackSession> m_session;
    SmbFolderModel *m_rows;
    QString m_folderPath;
    QString m_error;
    QVariant m_handler;
    bool m_busy = false;
};

} // namespace vexa
