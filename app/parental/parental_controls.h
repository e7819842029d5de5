#pragma once

#include "core/app_error.h"
#include "core/json.h"
#include "core/one_shot.h"
#include "parental/device_parental_storage.h"
#include "parental/parental_entry.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vexa {

class MediaContent;
class PreferenceStore;
class SecureStore;

// A parental operation that cannot run now: no rights, no readable record, a
// write that could not be confirmed, or a lock that overtook it. Screens
// replace these texts with their own.
class ParentalStateError : public AppError
{
public:
    using AppError::AppError;
};

// A protection record or a PIN that does not have the required shape.
class ParentalFormatError : public AppError
{
public:
    using AppError::AppError;
};

// Texts of the failures above that are not about the viewer's input. Screens
// show their own texts, but any caller may show these as they are.
namespace parental_text {
inline constexpr char16_t kWriteUnconfirmed[]
    = u"Koruma kaydı güvenli depoya yazılamadı. Kilitler açılmadı.";
inline constexpr char16_t kDerivationFailed[] = u"PIN doğrulaması hesaplanamadı. Tekrar deneyin.";
inline constexpr char16_t kInvalidRecord[]
    = u"Koruma kaydı bozuk olduğu için okunamadı. Kilitler açılmadı.";
inline constexpr char16_t kMissingRecord[]
    = u"Koruma kaydı güvenli depoda bulunamadı. Kilitler açılmadı.";
inline constexpr char16_t kMarkerNotSaved[] = u"Koruma işareti kaydedilemedi.";
inline constexpr char16_t kMarkerNotCleared[] = u"Koruma işareti silinemedi.";
inline constexpr char16_t kRandomFailed[] = u"Güvenli rastgele sayı üretilemedi.";
} // namespace parental_text

// The one protection object: the PIN-protected record in the secure store,
// the administrator window a correct code opens, and every decision on what
// may be shown or played.
//
// Everything fails closed: before the record has been read, and whenever it
// cannot be read or written, protection counts as enabled and every entry is
// refused. Record operations (configure, authenticate, edits) run one after
// another; lock() may land between their steps and always wins, because it
// raises a generation that every operation checks after each wait. PIN
// derivations run on worker threads; everything else belongs to the thread
// the object lives on.
class ParentalControls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY unavailableChanged)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY hasRecordChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool childMode READ childMode NOTIFY childModeChanged)
    Q_PROPERTY(bool isAdministrator READ isAdministrator NOTIFY isAdministratorChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(int catalogRevision READ catalogRevision NOTIFY catalogRevisionChanged)
    Q_PROPERTY(int lockRevision READ lockRevision NOTIFY lockRevisionChanged)

public:
    // Milliseconds since the Unix epoch, wall-clock.
    using Clock = std::function<qint64()>;

    struct Options
    {
        Clock clock; // the system clock when empty
        // PBKDF2 iterations of the verifiers that configure writes; records
        // keep their own count, so a lower one only serves fast tests.
        int iterations = 600000;
    };

    static constexpr qint64 kAdministratorWindowMs = 300'000;
    static constexpr int kMinIterations = 1000;
    static constexpr int kMaxIterations = 2'000'000;

    // Both stores must outlive this object.
    ParentalControls(SecureStore &secure, PreferenceStore &preferences, Options options,
        QObject *parent = nullptr);
    ParentalControls(SecureStore &secure, PreferenceStore &preferences, QObject *parent = nullptr);
    ~ParentalControls() override;

    // The single shared instance; the composition root creates it over the
    // device stores and installs it before the first screen is built.
    static ParentalControls *instance();
    static void setInstance(ParentalControls *controls);

    // Reads the record once; every caller waits for the same read. retry
    // starts a new read, the only way out of the unavailable state. Never
    // fails: a failed read leaves the protection unavailable.
    QCoro::Task<> initialize(bool retry = false);

    bool loaded() const { return m_loaded; }
    bool unavailable() const { return m_unavailable; }
    bool hasRecord() const { return m_record.has_value(); }
    bool enabled() const;
    bool childMode() const;
    bool isAdministrator() const;
    // Whole seconds, rounded up, until verification is accepted again.
    Q_INVOKABLE int waitSeconds() const;

    // Sets a new six-digit PIN and answers the new 20-digit recovery code.
    // Needs administrator rights when a record exists. A lock that overtakes
    // it leaves the previous record (or none) in force and fails.
    QCoro::Task<QString> configure(QString pin);
    // Checks a six-digit PIN, or with recovery the 20-digit recovery code.
    // Every completed verification is written; failures back off.
    QCoro::Task<bool> authenticate(QString code, bool recovery);

    // Record edits; each needs administrator rights and completes when the
    // change is stored.
    QCoro::Task<> setEnabled(bool enabled);
    QCoro::Task<> setChildMode(bool childMode);
    QCoro::Task<> setDenied(QString key, bool locked);
    QCoro::Task<> setDeniedKeys(QStringList keys, bool locked);
    QCoro::Task<> setAllowed(QString categoryKey, bool allowed);

    // Decisions. Grants come before denials, denials before the child view.
    bool allows(const ParentalEntry &entry) const;
    // The registered entry of an item: the one of its own source, else the
    // only one, else a fresh entry without a source name.
    ParentalEntry resolve(const MediaContent &item) const;
    bool allowsMedia(const MediaContent &item) const;

    // Replaces the registered catalogue. Sends no notification.
    void registerEntries(const QList<ParentalEntry> &entries);
    // Judges the synthetic item id (a trailer) as the given entry until the
    // next registration.
    void bindAlias(const QString &id, const ParentalEntry &entry);
    // Opens a key until the next lock or record change; needs administrator
    // rights.
    void grant(const QString &key);
    // Ends administrator rights and temporary grants and overtakes every
    // running record operation. Needs no rights.
    Q_INVOKABLE void lock();

    // The registered entries in registration order.
    QList<ParentalEntry> inventory() const { return m_inventory; }
    QSet<QString> denied() const { return m_denied; }
    QSet<QString> allowedCategories() const { return m_allowed; }

    int revision() const { return m_revision; }
    int catalogRevision() const { return m_catalogRevision; }
    int lockRevision() const { return m_lockRevision; }

Q_SIGNALS:
    void loadedChanged();
    void unavailableChanged();
    void hasRecordChanged();
    void enabledChanged();
    void childModeChanged();
    void isAdministratorChanged();
    // The change notification: every listener that rebuilds from the
    // protection state follows this one.
    void revisionChanged();
    void catalogRevisionChanged();
    void lockRevisionChanged();

private:
    // One place on the operation chain. The next chained operation starts
    // once this one's turn is destroyed, whether it succeeded or not.
    class ChainTurn
    {
    public:
        ChainTurn(OneShot<void> previous, OneShot<void> own);
        ChainTurn(const ChainTurn &) = delete;
        ChainTurn &operator=(const ChainTurn &) = delete;
        ~ChainTurn();
        OneShot<void> previous() const { return m_previous; }

    private:
        OneShot<void> m_previous;
        OneShot<void> m_own;
    };

    struct Published
    {
        bool loaded = false;
        bool unavailable = false;
        bool hasRecord = false;
        bool enabled = false;
        bool childMode = false;
        bool administrator = false;
        int lockRevision = 0;
        bool operator==(const Published &) const = default;
    };

    using Edit = std::function<void(Json &record)>;

    static OneShot<void> settledShot();
    qint64 now() const;
    ChainTurn enterChain();
    QCoro::Task<> load(quint64 loadGeneration, OneShot<void> done);
    QCoro::Task<> commit(Json record);
    QCoro::Task<> withdraw(std::optional<Json> previous);
    QCoro::Task<> edit(Edit change);
    // Every change of the record goes through here; the flags that each
    // decision reads are kept beside it.
    void setRecord(std::optional<Json> record);
    void requireAdministrator() const;
    void setAdministratorDeadline(std::optional<qint64> deadline);
    void changed(bool catalog);
    void publish();

    DeviceParentalStorage m_storage;
    Clock m_clock;
    int m_iterations;

    bool m_loaded = false;
    bool m_unavailable = false;
    std::optional<Json> m_record;
    bool m_recordEnabled = false;
    bool m_recordChildMode = false;
    std::optional<OneShot<void>> m_initialization;
    quint64 m_loadGeneration = 0;
    // Settled from the start: the first operation waits for nothing.
    OneShot<void> m_chainTail = settledShot();
    std::optional<qint64> m_administratorDeadline;
    quint64 m_generation = 0;

    int m_revision = 0;
    int m_catalogRevision = 0;
    int m_lockRevision = 0;
    QSet<QString> m_grants;
    QSet<QString> m_denied;
    QSet<QString> m_allowed;
    QList<ParentalEntry> m_inventory;
    // Source id and item id stand for the item key they are hashed into.
    QHash<std::pair<QString, QString>, qsizetype> m_inventoryIndex;
    QHash<QString, QList<ParentalEntry>> m_aliases;

    QTimer m_administratorTimer;
    Published m_published;
};

} // namespace vexa
