#pragma once

#include "core/http_request.h"
#include "models/catalog_load_progress.h"
#include "models/library_source.h"
#include "models/media_content.h"
#include "models/media_item.h"
#include "playlist/import_cancellation.h"
#include "sources/add_source_record.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexa {

class FileDialogs;
struct PlaylistCallbacks;
class SourceDialogs;
class VexaPlayerAppState;

// The one way content is added: an address typed in the add-source dialog
// (or sent by a phone), a local playlist or video file. It asks the parental
// PIN, downloads or reads the list with progress and a cancel token, stores
// it in one transaction, remembers the new source as the home's choice and
// tells the home to reload. The home shows its state (busy, progress, the
// saving phase, the notice) and offers the cancel action. Interface thread
// only.
class PlaylistImportFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(qint64 importCount READ importCount NOTIFY progressChanged)
    Q_PROPERTY(QVariantMap progress READ progressMap NOTIFY progressChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool homeBusy READ homeBusy WRITE setHomeBusy NOTIFY homeBusyChanged)

public:
    using FetchStep = std::function<QCoro::Task<QList<MediaContent>>()>;
    using SourceStep = std::function<std::optional<LibrarySource>()>;
    // Runs before an import begins; the home stops its background refresh
    // here and the import waits for it.
    using BeforeImport = std::function<QCoro::Task<>()>;

    static constexpr char kRememberedSourceKey[] = "vexa.mobile.last_source.v1";
    static constexpr char kAllSources[] = "__all__";

    explicit PlaylistImportFlow(QObject *parent = nullptr);
    ~PlaylistImportFlow() override;

    VexaPlayerAppState *app() const { return m_app; }
    void setApp(VexaPlayerAppState *app);
    // Test seams; the shared instances otherwise.
    void setDialogs(SourceDialogs *dialogs) { m_dialogs = dialogs; }
    void setFileDialogs(FileDialogs *dialogs) { m_fileDialogs = dialogs; }
    void setHttpLimits(HttpTimeLimits limits) { m_limits = limits; }
    void setBeforeImport(BeforeImport hook) { m_beforeImport = std::move(hook); }

    bool busy() const { return m_busy; }
    bool importing() const { return m_cancellation != nullptr; }
    bool saving() const { return m_saving; }
    qint64 importCount() const { return m_importCount; }
    const CatalogLoadProgress &progress() const { return m_progress; }
    QVariantMap progressMap() const;
    QString notice() const { return m_notice; }
    // The home is busy with its own load or switch; an import is refused
    // meanwhile.
    bool homeBusy() const { return m_homeBusy; }
    void setHomeBusy(bool busy);

    // The common flow. Answers true when the items were stored.
    QCoro::Task<bool> importContent(
        FetchStep fetch, SourceStep source, std::optional<QString> replaceId = std::nullopt);
    QCoro::Task<bool> importUrl(AddSourceRecord record);
    // A single item added by hand whose address is a playlist: imported as a
    // remote source named after the host, in place of that item.
    QCoro::Task<bool> importReplacing(QUrl address, QString replaceId);
    QCoro::Task<> addUrl();
    QCoro::Task<> pickFile();

    Q_INVOKABLE void startAddUrl();
    Q_INVOKABLE void startImportUrl(const QVariantMap &record);
    Q_INVOKABLE void startPickFile();
    // The layout's cancel action; does nothing once the items are saved.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void clearNotice();

    // "İptal edildi…" and the other texts of the flow.
    static QString failureText(const std::exception_ptr &error, bool cancelled);

Q_SIGNALS:
    void appChanged();
    void stateChanged();
    void progressChanged();
    void noticeChanged();
    void homeBusyChanged();
    // A source was stored; sourceId is empty for a single video.
    void imported(const QString &sourceId);
    // A chosen video file to be played at once.
    void playRequested(const vexa::MediaItem &item);

private:
    QCoro::Task<bool> parentAction();
    FetchStep singleItemStep(MediaContent item);
    SourceStep noSource();
    SourceStep preparedSource(std::shared_ptr<LibrarySource> prepared);
    FetchStep downloadStep(
        std::shared_ptr<LibrarySource> prepared, QUrl address, HttpTimeLimits limits);
    FetchStep fileStep(std::shared_ptr<LibrarySource> prepared, QString path);
    PlaylistCallbacks playlistCallbacks(std::shared_ptr<LibrarySource> prepared);
    void setNotice(const QString &notice);
    void setBusy(bool busy);
    void finishImport();

    QPointer<VexaPlayerAppState> m_app;
    SourceDialogs *m_dialogs = nullptr;
    FileDialogs *m_fileDialogs = nullptr;
    HttpTimeLimits m_limits;
    BeforeImport m_beforeImport;
    std::shared_ptr<ImportCancellation> m_cancellation;
    bool m_busy = false;
    bool m_homeBusy = false;
    bool m_saving = false;
    qint64 m_importCount = 0;
    CatalogLoadProgress m_progress;
    QString m_notice;
};

namespace import_text {
inline constexpr char16_t kCancelled[] = u"İptal edildi. Önceki liste korundu.";
inline constexpr char16_t kNothingPlayable[] = u"Kaynakta oynatılabilir içerik bulunamadı.";
inline constexpr char16_t kOpenFailed[]
    = u"Kaynak açılamadı. Adresi, dosyayı ve bağlantınızı kontrol edin.";
inline constexpr char16_t kFilePickFailed[]
    = u"Dosya seçilemedi. Bağlantı ile eklemeyi deneyebilirsiniz.";
// Stored, but the choice could not be remembered for the home.
inline constexpr char16_t kSavedNotShown[]
    = u"Kaynak kaydedildi, ancak gösterilemedi. Oynatma listeleri sayfasından açabilirsiniz.";
} // namespace import_text

} // namespace vexa
