#pragma once

#include "models/library_source.h"
#include "playlist/import_cancellation.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vexa {

class FileDialogs;
class SourceDialogs;
class VexaPlayerAppState;

// The stored sources as the sources screen lists them, one card each.
class SourceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sources screen")

public:
    enum Role {
        SourceIdRole = Qt::UserRole + 1,
        NameRole,
        RemoteRole,
        SummaryRole,
        GuideRole,
        StatusRole,
        FailedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSources(QList<LibrarySource> sources);
    const QList<LibrarySource> &sources() const { return m_sources; }

private:
    QList<LibrarySource> m_sources;
};

// The sources screen: lists the stored sources and refreshes, renames,
// edits and removes them; exports and restores the encrypted backup. Every
// change is announced to the home (AppServices::notifySourcesChanged).
// Interface thread only; every flow re-checks that the screen still exists
// after each wait.
class SourcesScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString initialSourceId MEMBER m_initialSourceId NOTIFY appChanged)
    Q_PROPERTY(QString initialAction MEMBER m_initialAction NOTIFY appChanged)
    Q_PROPERTY(vexa::SourceListModel *sources READ sources CONSTANT)
    Q_PROPERTY(QString busyId READ busyId NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool messageFailed READ messageFailed NOTIFY stateChanged)
    Q_PROPERTY(qint64 readCount READ readCount NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)

public:
    static constexpr char16_t kBackupBusy[] = u"backup";

    explicit SourcesScreenState(QObject *parent = nullptr);
    ~SourcesScreenState() override;

    VexaPlayerAppState *app() const { return m_app; }
    // Setting the app reads the list (and runs the initial operation).
    void setApp(VexaPlayerAppState *app);
    void setDialogs(SourceDialogs *dialogs) { m_dialogs = dialogs; }
    void setFileDialogs(FileDialogs *dialogs) { m_fileDialogs = dialogs; }
    void setInitial(QString sourceId, QString action);

    SourceListModel *sources() { return &m_model; }
    QString busyId() const { return m_busyId; }
    bool busy() const { return !m_busyId.isEmpty(); }
    QString message() const { return m_message; }
    // The message tells of something that did not happen.
    bool messageFailed() const;
    qint64 readCount() const { return m_readCount; }
    bool saving() const { return m_saving; }
    bool loading() const { return m_loading; }
    bool empty() const { return !m_loading && m_model.rowCount() == 0; }

    QCoro::Task<> load();
    QCoro::Task<> refresh(LibrarySource source);
    QCoro::Task<> rename(LibrarySource source);
    QCoro::Task<> edit(LibrarySource source);
    QCoro::Task<> remove(LibrarySource source);
    QCoro::Task<> exportBackup();
    QCoro::Task<> importBackup();

    // The view's actions by source id; each starts the flow and returns.
    Q_INVOKABLE void startRefresh(const QString &id);
    Q_INVOKABLE void startRename(const QString &id);
    Q_INVOKABLE void startEdit(const QString &id);
    Q_INVOKABLE void startRemove(const QString &id);
    Q_INVOKABLE void startExportBackup();
    Q_INVOKABLE void startImportBackup();
    Q_INVOKABLE void cancelRefresh();
    // The back action was refused (busy): a refresh still reading is
    // cancelled; a restore or a refresh that is saving runs on.
    Q_INVOKABLE void backRefused();

Q_SIGNALS:
    void appChanged();
    void stateChanged();
    // Sources changed in a way the home shows.
    void sourcesChanged();

private:
    std::optional<LibrarySource> find(const QString &id) const;
    void announceChange();
    void setMessage(const QString &message);
    using SourceAction = QCoro::Task<> (SourcesScreenState::*)(LibrarySource);
    void startOn(const QString &id, SourceAction action);
    QCoro::Task<bool> parentalStep();
    // False while another action runs or when the parental PIN is refused.
    QCoro::Task<bool> mayChange();
    // Awaits a store call, then tells the home and rereads the list; a
    // failure shows the given text.
    QCoro::Task<> storeChange(QCoro::Task<> change, const char16_t *failure);
    SourceDialogs *dialogs() const;
    FileDialogs *fileDialogs() const;
    bool administratorExpired() const;
    void runInitialAction();

    QPointer<VexaPlayerAppState> m_app;
    SourceDialogs *m_dialogs = nullptr;
    FileDialogs *m_fileDialogs = nullptr;
    SourceListModel m_model;
    QString m_initialSourceId;
    QString m_initialAction;
    QString m_busyId;
    QString m_message;
    std::shared_ptr<ImportCancellation> m_cancellation;
    qint64 m_readCount = 0;
    bool m_saving = false;
    bool m_loading = true;
    bool m_initialActionDone = false;
    bool m_started = false;
};

namespace sources_text {
inline constexpr char16_t kReadFailed[] = u"Kaynaklar okunamadı.";
inline constexpr char16_t kRefreshed[] = u"Kaynak güncellendi. ";
inline constexpr char16_t kRefreshedTail[]
    = u" eski içerik kaynaktan kalktı; izleme geçmişi korunuyor.";
inline constexpr char16_t kCancelled[] = u"İptal edildi. Önceki liste korundu.";
inline constexpr char16_t kRefreshFailed[] = u"Yenileme başarısız. Önceki liste korundu. Dosya "
                                             u"erişimi kaybolduysa kaynağı yeniden ekleyin.";
inline constexpr char16_t kRenameFailed[] = u"Kaynak adı kaydedilemedi.";
inline constexpr char16_t kEdited[]
    = u"Kaydedildi. Yeni adresten içerik almak için Yenile’ye basın.";
inline constexpr char16_t kInvalidAddress[] = u"Geçerli bir HTTP/HTTPS adresi girin.";
inline constexpr char16_t kEditStoreFailed[] = u"Değişiklikler kaydedilemedi.";
inline constexpr char16_t kRemoveFailed[] = u"Kaynak kaldırılamadı.";
inline constexpr char16_t kExportCancelled[] = u"Yedekleme iptal edildi.";
inline constexpr char16_t kExported[]
    = u"Şifreli yedek kaydedildi. Yerel dosya yolları cihazlar arasında taşınmaz.";
inline constexpr char16_t kExportFailed[]
    = u"Yedek oluşturulamadı. Parolayı ve dosya iznini kontrol edin.";
inline constexpr char16_t kRestoring[] = u"Yedek geri yükleniyor…";
inline constexpr char16_t kRestoredTail[] = u" oynatma listesi ve tercihler geri yüklendi.";
inline constexpr char16_t kRestoreFailed[]
    = u"Yedek açılamadı veya liste indirilemedi. Parolayı ve bağlantıyı kontrol edin.";
inline constexpr char16_t kRestoreStopped[]
    = u"Ebeveyn PIN süresi doldu; geri yükleme durdu. Liste ve tercihler geri yüklenmedi.";
inline constexpr char16_t kRestoredSoFar[] = u" Geri yüklenen listeler: ";
inline constexpr char16_t kNoneRestored[] = u" Hiçbir liste geri yüklenmedi.";
} // namespace sources_text

} // namespace vexa
