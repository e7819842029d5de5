#pragma once

#include "core/app_error.h"
#include "core/http_request.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexa {

// A failure of the update channel, the download or the installer hand-over,
// with the final Turkish message that the update screen shows.
class UpdateFailure : public AppError
{
public:
    using AppError::AppError;
};

// The download was cancelled by the viewer.
class UpdateCancelled : public CancelledError
{
public:
    UpdateCancelled();
};

// Installation is made for Windows; elsewhere it refuses before it changes
// anything.
class UpdateUnsupported : public AppError
{
public:
    UpdateUnsupported();
};

struct UpdateAsset
{
    QString name; // always kUpdateAssetName
    QUrl url;
    qint64 size = 0; // bytes, above 0
    QString sha256; // 64 lower-case hexadecimal digits
};

struct UpdateRelease
{
    QString version; // three dot-separated numbers
    QString title;
    QString notes;
    UpdateAsset asset;
};

// Written by the screen, read by the download between two received pieces.
class UpdateCancellation
{
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    std::atomic<bool> m_cancelled{ false };
};

// A package whose size and digest matched the signed values when it was
// stored.
struct VerifiedPackage
{
    QString path;
    qint64 size = 0;
    QString sha256;
};

// Starts a program detached from this one with an argument list (never a
// command line); answers whether it started.
using DetachedStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

// The build's update configuration. The two sites are origins (scheme, host,
// port): the manifest comes from the product site and packages may come from
// either under "/downloads/". The public key is the maker's 32-byte Ed25519
// key as base64url text without padding.
struct UpdateOptions
{
    QUrl productSite;
    QUrl makerSite;
    QString publicKey;
    // The running version, "1.26.91" style.
    std::function<QString()> currentVersion;
    // The application-support folder; packages go into its "updates" folder.
    QString supportFolder;
    // Connection 20 s; once connected no other limit applies.
    HttpTimeLimits limits;
    std::function<QDateTime()> clock;
    // The Windows installer hand-over; off where the program is not the
    // Windows build.
    bool windowsInstaller = false;
    QString programPath;
    qint64 processId = 0;
    DetachedStarter startDetached;
    std::chrono::milliseconds readyPollInterval{ 100 };
    int readyPollCount = 200;
};

inline constexpr char16_t kUpdateAssetName[] = u"VexaPlayer-Windows.zip";
inline constexpr qint64 kUpdateManifestLimit = 262144;
inline constexpr qint64 kSignedPayloadLimit = 131072;

// The program's own configuration: the product and maker sites, the maker's
// public key, the package version and the platform's folders and processes.
UpdateOptions defaultUpdateOptions();

// Checks the signed update channel, downloads announced packages and hands
// them to the Windows installer script. Holds only its configuration; every
// operation makes and closes its own HTTP client. Interface thread only.
class UpdateService
{
public:
    explicit UpdateService(UpdateOptions options = defaultUpdateOptions());

    // A newer verified release, or none when the running version is current.
    QCoro::Task<std::optional<UpdateRelease>> check() const;
    QString currentVersion() const;

    // The package in the updates folder, verified against the signed size and
    // digest; no partial file is left behind on any failure.
    QCoro::Task<VerifiedPackage> download(UpdateRelease release,
        std::shared_ptr<UpdateCancellation> cancellation,
        std::function<void(qint64 received, qint64 expected)> onProgress) const;

    // Hands a verified package to the installer script: "restarting" when the
    // script has taken over and the program must end.
    QCoro::Task<QString> install(VerifiedPackage package) const;

    // The first line of the last failed installation's log, if any.
    std::optional<QString> previousWindowsInstallFailure() const;

    // Verifies the manifest text and answers the release it announces when
    // that is newer than currentVersion.
    std::optional<UpdateRelease> verifySignedManifest(
        const QString &text, const QString &currentVersion) const;
    // Whether an address is one packages and their redirects may use.
    bool allowedAssetUri(const QUrl &address) const;

    QString updatesFolder() const;

    // Starts the installer script and waits for its ready flag.
    QCoro::Task<> launchWindowsUpdater(QString readyFlagPath, QString scriptPath) const;

private:
    UpdateOptions m_options;
};

// The manifest body as text: gunzipped when it is gzip (bounded by limit),
// without a UTF-8 byte-order mark, strictly UTF-8.
QString decodeUpdateManifestBytes(const QByteArray &body, qint64 limit);
// Negative, 0 or positive as a is older than, equal to or newer than b.
int compareVersions(const QString &a, const QString &b);
QByteArray decodeBase64Url(const QString &text);
// Lower-case hexadecimal SHA-256 of a file; a read error is an UpdateFailure.
QString fileSha256(const QString &path);

// The installer script. Its text is fixed: it reads every path and the
// process id from the settings file beside it ("install-vexa-update.json"),
// so no outside text ever becomes PowerShell code.
QString windowsUpdaterScript();
QByteArray windowsUpdaterSettings(qint64 processId, const QString &archive, const QString &log,
    const QString &readyFlag, const QString &staging, const QString &target);
inline constexpr char16_t kUpdaterScriptName[] = u"install-vexa-update.ps1";
inline constexpr char16_t kUpdaterSettingsName[] = u"install-vexa-update.json";
inline constexpr char16_t kInstallErrorLogName[] = u"install-error.log";

} // namespace vexa
