#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// The trailer page of a video-site key: this system embeds no video-site
// player, so the page opens the watch page in the default browser.
class YoutubeTrailerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString videoKey READ videoKey WRITE setVideoKey NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)

public:
    static constexpr char16_t kFailureNotice[] = u"YouTube fragmanı açılamadı.";

    explicit YoutubeTrailerScreenState(QObject *parent = nullptr);

    QString videoKey() const { return m_videoKey; }
    void setVideoKey(const QString &key);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString barTitle() const;

    // https://<watch host>/watch?v=<key>
    QUrl watchUrl() const;
    // The watch page's host; configuration, tests point it elsewhere.
    static QString watchHost();
    static void setWatchHost(const QString &host);

    Q_INVOKABLE void openExternal();

Q_SIGNALS:
    void changed();
    // The page shows it for 4 s.
    void notice(const QString &text);

private:
    QString m_videoKey;
    QString m_title;
};

} // namespace vexa
