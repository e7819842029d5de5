/*
 * Records, photographs and previews a playing stream, then files the result in the user's folders
 * and in a capped history. A recording grows as a .ts file in the temporary folder, written by a
 * relay or by the engine's stream-record property; stopping converts it to MP4, saves it under a
 * free name and adds a history entry. m_recordingFile marks a running recording and m_relay tells
 * which of the two writes it. Coroutines that use members after a wait first check a QPointer,
 * because the service can be destroyed meanwhile.
 */
#include "capture/playback_capture_service.h"

#include "capture/windows_recording_backend.h"
#include "parental/parental_leave_guard.h"
#include "platform/preference_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <qcoro/qcorotimer.h>

#include <exception>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

const QString kHistoryKey = u"playback_capture_history_v1"_s;
const QString kStreamRecord = u"stream-record"_s;
const QString kScreenshotToFile = u"screenshot-to-file"_s;

QCoro::Task<> remuxWith(QString program, QString digest, QString input, QString output)
{
    // The backend lives in this coroutine's frame, so it lasts until the awaited remux has ended.
    const WindowsRecordingBackend backend(
        program.isEmpty() ? WindowsRecordingBackend::installedExecutable() : program,
        WindowsRecordingBackend::kDefaultLimit, digest);
    co_await backend.remux(std::move(input), std::move(output));
}

bool startDetached(QString program, QStringList arguments)
{
    return QProcess::startDetached(program, arguments);
}

[[noreturn]] void serviceGone()
{
    throw CancelledError(u"Kayıt işlemi tamamlanamadı."_s);
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    // A missing file counts as 0 bytes, so the polling loops need no separate test for it.
    return info.isFile() ? info.size() : 0;
}

// An empty recording is worth nothing; a missing file is fine.
void removeIfEmpty(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() == 0)
        QFile::remove(path);
}

// An empty callback counts as done. The reference stays valid because the callers keep the
// callback in their own coroutine frame and await this at once.
QCoro::Task<> call(const CaptureCallback &callback)
{
    if (!callback)
        co_return;
    QCoro::Task<> task = callback();
    co_await std::move(task);
}

} // namespace

PlaybackCaptureService::PlaybackCaptureService(
    PreferenceStore *preferences, CaptureServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_options(std::move(options))
{
    // Unset options get their defaults here, so the other methods call the clock, converter and
    // launcher without testing them.
    if (m_options.temporaryRoot.isEmpty())
        m_options.temporaryRoot = QDir::tempPath();
    if (m_options.documents.isEmpty())
        m_options.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTime(); };
    if (!m_options.converter) {
        // The lambda captures copies of the two paths and not the service, so a running conversion
        // does not depend on the service staying alive.
        m_options.converter
            = [program = m_options.converterExecutable, digest = m_options.converterDigest](
                  QString input, QString output) {
                  return remuxWith(program, digest, std::move(input), std::move(output));
              };
    }
    if (!m_options.launcher)
        m_options.launcher = startDetached;
}

PlaybackCaptureService::~PlaybackCaptureService() = default;

// Builds title, date and time into one file name: 7 March at 09:05:02 puts "0307-090502" after the
// year. A custom name of blanks counts as none.
QString PlaybackCaptureService::safeCaptureName(
    const QString &title, const QDateTime &localTime, const std::optional<QString> &customName)
{
    QString name = customName && !customName->trimmed().isEmpty() ? *customName : title;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        // Control characters and those that Windows forbids in file names become underscores, so a
        // title like "A/B" cannot lead into another folder. Tabs and line breaks change here too,
        // before simplified() folds the remaining blanks.
        if (u < 0x20 || u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'/' || u == u'\\'
            || u == u'|' || u == u'?' || u == u'*')
            c = u'_';
    }
    name = name.simplified();
    // With the limit at 64, a high surrogate at index 63 moves the cut to 63, so the whole pair is
    // dropped.
    if (name.size() > kNameLimit) {
        // Never keep half of a surrogate pair.
        const qsizetype cut
            = name.at(kNameLimit - 1).isHighSurrogate() ? kNameLimit - 1 : kNameLimit;
        name.truncate(cut);
    }
    if (name.isEmpty())
        name = u"Vexa"_s;
    const QDate date = localTime.date();
    return name + u'-' + QString::number(date.year())
        + QStringLiteral("%1%2")
              .arg(date.month(), 2, 10, QLatin1Char('0'))
              .arg(date.day(), 2, 10, QLatin1Char('0'))
        + u'-' + localTime.time().toString(u"HHmmss"_s);
}

// With a relay already running no other is needed. Local files and other schemes answer false as
// well and are left to the engine's own recorder.
bool PlaybackCaptureService::requiresPlaybackCaptureRelay(bool relayActive, const QString &address)
{
    if (relayActive)
        return false;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s);
}

QString PlaybackCaptureService::temporaryFolder() const
{
    const QString folder = QDir(m_options.temporaryRoot).filePath(u"vexa-captures"_s);
    QDir().mkpath(folder);
    return folder;
}

QString PlaybackCaptureService::temporaryFile(const QString &name, const QString &extension) const
{
    return QDir(temporaryFolder()).filePath(name + u'.' + extension);
}

QString PlaybackCaptureService::saveFolder(bool video) const
{
    // A profile set in the options wins over the environment even when it is empty; the documents
    // folder then serves recordings and screenshots alike.
    const QString profile
        = m_options.userProfile ? *m_options.userProfile : qEnvironmentVariable("USERPROFILE");
    QDir base(m_options.documents);
    if (!profile.isEmpty())
        base = QDir(QDir(profile).filePath(video ? u"Videos"_s : u"Pictures"_s));
    const QString folder = base.filePath(u"Vexa Player"_s);
    QDir().mkpath(folder);
    return folder;
}

QString PlaybackCaptureService::save(
    const QString &temporaryFile, const QString &name, bool video) const
{
    const QFileInfo info(temporaryFile);
    // An empty file is refused here, so a capture without data does not reach the user's folders.
    if (!info.isFile() || info.size() <= 0)
        throw CaptureFileError(u"Video karesi veya kayıt oluşturulamadı."_s);
    const QDir folder(saveFolder(video));
    // Taking the suffix from the temporary file lets the same code save an MP4 and, after a failed
    // conversion, the raw .ts.
    const QString extension = video ? info.suffix().toLower() : u"jpg"_s;
    QString target = folder.filePath(name + u'.' + extension);
    // With "A.mp4" and "A (2).mp4" present, the loop ends at "A (3).mp4".
    for (int counter = 2; QFileInfo::exists(target); ++counter)
        target = folder.filePath(name + u" ("_s + QString::number(counter) + u")."_s + extension);
    // QFile::copy does not overwrite, so a file that appears after the loop makes the save fail
    // and is left intact.
    if (!QFile::copy(temporaryFile, target))
        throw CaptureFileError(u"Video karesi veya kayıt oluşturulamadı."_s);
    // Removed after the copy has succeeded; a failed save leaves the temporary file to the caller.
    QFile::remove(temporaryFile);
    return QDir::toNativeSeparators(target);
}

QList<PlaybackCapture> PlaybackCaptureService::history() const
{
    QList<PlaybackCapture> captures;
    const QStringList entries = m_preferences->stringList(kHistoryKey).value_or(QStringList());
    for (const QString &entry : entries)
        captures.append(PlaybackCapture::fromJson(entry));
    return captures;
}

void PlaybackCaptureService::addToHistory(const PlaybackCapture &capture)
{
    QStringList entries = m_preferences->stringList(kHistoryKey).value_or(QStringList());
    // New entries go to the front, so the cut below drops the oldest: the 101st capture pushes out
    // the first one.
    entries.prepend(capture.toJson());
    if (entries.size() > kHistoryLimit)
        entries.resize(kHistoryLimit);
    // The capture is saved either way; only the list misses it.
    if (!m_preferences->setStringList(kHistoryKey, entries))
        qWarning("the capture history could not be written");
}

void PlaybackCaptureService::open(const PlaybackCapture &capture) const
{
    // The file manager coming to the front is not the viewer leaving.
    ParentalLeaveGuard handOver;
    handOver.setActive(true);
#ifdef Q_OS_WIN
    m_options.launcher(
        u"explorer.exe"_s, { u"/select,"_s, QDir::toNativeSeparators(capture.location) });
#else
    // No file manager here can select a file: show its folder.
    m_options.launcher(u"xdg-open"_s, { QFileInfo(capture.location).absolutePath() });
#endif
}

QCoro::Task<> PlaybackCaptureService::startRecording(CaptureEngine *engine, QString title,
    std::optional<QString> customName, MediaRelaySession *relay, CaptureCallback activateRelay,
    CaptureCallback stopPlayback, CaptureCallback resumePlayback)
{
    if (isRecording())
        co_return;
    // The name travels inside the file path: finishRecording takes it back out, so the saved file
    // carries the time of the start.
    const QString name = safeCaptureName(title, m_options.clock(), customName);
    const QString file = temporaryFile(name, u"ts"_s);
    if (relay)
        co_await startRelayRecording(file, relay, std::move(activateRelay));
    else
        co_await startEngineRecording(
            engine, file, std::move(stopPlayback), std::move(resumePlayback));
}

// Sets the recorder while playback is stopped, resumes, then polls the file until it holds data. A
// failure at any step runs the clean-up at the end and rethrows the first error.
QCoro::Task<> PlaybackCaptureService::startEngineRecording(CaptureEngine *engine, QString file,
    CaptureCallback stopPlayback, CaptureCallback resumePlayback)
{
    QPointer<PlaybackCaptureService> self(this);
    // Copied before the first wait, so the polling loop can run without reading members of a
    // service that may be gone.
    const std::chrono::milliseconds wait = m_options.engineDataWait;
    const std::chrono::milliseconds poll = m_options.dataPoll;
    bool resumed = false;
    std::exception_ptr error;
    try {
        co_await call(stopPlayback);
        QString readBack;
        bool set = true;
        try {
            co_await engine->setStringProperty(kStreamRecord, file);
            readBack = co_await engine->stringProperty(kStreamRecord);
        } catch (...) {
            set = false;
        }
        if (!self)
            serviceGone();
        // A setter that returned normally is not proof enough: the engine must also give back
        // exactly this path.
        if (!set || readBack != file)
            throw CaptureFailure(u"R_SET"_s, u"Kayıt motoru başlatılamadı"_s);
        // isRecording() answers true from here on, before data has arrived; the clean-up takes it
        // back on failure.
        m_recordingFile = file;
        co_await call(resumePlayback);
        resumed = true;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < wait.count()) {
            if (fileSize(file) > 0)
                co_return;
            co_await QCoro::sleepFor(poll);
        }
        // A file without bytes means that the recorder opened it but the stream gave nothing; no
        // file at all means that it was not opened.
        if (QFileInfo::exists(file))
            throw CaptureFailure(u"R_NO_BYTES"_s, u"Yayın kayıt verisi üretmedi"_s);
        throw CaptureFailure(u"R_OPEN"_s, u"Kayıt dosyası açılamadı"_s);
    } catch (...) {
        // C++ forbids co_await inside a handler, so the error is kept and the clean-up runs after
        // the block.
        error = std::current_exception();
    }
    if (self)
        m_recordingFile.clear();
    try {
        // Turns the recorder off again. Its own errors are swallowed so that the caller sees the
        // first one.
        co_await engine->setStringProperty(kStreamRecord, QString());
    } catch (...) {
    }
    // Playback was stopped above and must not stay so. A resume that itself failed gets a second
    // try here.
    if (!resumed) {
        try {
            co_await call(resumePlayback);
        } catch (...) {
        }
    }
    // A file that received data after all is kept.
    removeIfEmpty(file);
    std::rethrow_exception(error);
}

QCoro::Task<> PlaybackCaptureService::startRelayRecording(
    QString file, MediaRelaySession *relay, CaptureCallback activateRelay)
{
    QPointer<PlaybackCaptureService> self(this);
    const std::chrono::milliseconds wait = m_options.relayDataWait;
    const std::chrono::milliseconds poll = m_options.dataPoll;
    std::exception_ptr error;
    try {
        try {
            // Copying starts before playback switches to the relay, so the first bytes the player
            // pulls are already recorded.
            co_await relay->startRecording(file);
        } catch (const MediaRelayUnsupportedError &) {
            // The relay already knows that this stream cannot be recorded.
            throw CaptureFailure(u"R_FORMAT"_s, u"Bu yayın biçimi güvenli kaydı desteklemiyor"_s);
        }
        co_await call(activateRelay);
        QElapsedTimer waited;
        waited.start();
        bool flowing = false;
        while (waited.elapsed() < wait.count()) {
            // Bytes are tested before support, so data that has arrived counts as success. An
            // unsupported format ends the loop at once instead of using up the whole wait.
            if (relay->recordedBytes() > 0) {
                flowing = true;
                break;
            }
            if (!relay->recordingSupported())
                break;
            co_await QCoro::sleepFor(poll);
        }
        if (!self)
            serviceGone();
        if (flowing) {
            // Unlike the engine path, isRecording() turns true only now that bytes flow. The relay
            // is borrowed and must stay alive until stopRecording has finished with it.
            m_recordingFile = file;
            m_relay = relay;
            co_return;
        }
        if (relay->recordingSupported())
            throw CaptureFailure(u"R_NO_BYTES"_s, u"Yayın kayıt verisi üretmedi"_s);
        throw CaptureFailure(u"R_FORMAT"_s, u"Bu yayın biçimi güvenli kaydı desteklemiyor"_s);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        // Stopping comes before the removal so that the relay can let go of the file first. It may
        // fail if the recording had not begun, which must not hide the first error.
        co_await relay->stopRecording();
    } catch (...) {
    }
    QFile::remove(file);
    if (self) {
        m_recordingFile.clear();
        m_relay = nullptr;
    }
    std::rethrow_exception(error);
}

QCoro::Task<PlaybackCapture> PlaybackCaptureService::stopRecording(CaptureEngine *engine)
{
    QPointer<PlaybackCaptureService> self(this);
    if (m_relay) {
        // Both fields are emptied before the wait: isRecording() turns false at once, and a second
        // stop cannot take up the same file.
        MediaRelaySession *relay = std::exchange(m_relay, nullptr);
        const QString file = std::exchange(m_recordingFile, QString());
        if (file.isEmpty())
            throw CaptureStateError(u"Kayıt başlatılmadı."_s);
        const MediaRelayRecording recording = co_await relay->stopRecording();
        if (!self)
            serviceGone();
        if (recording.bytes > 0)
            co_return co_await finishRecording(file);
        QFile::remove(file);
        throw CaptureFailure(u"R_NO_BYTES"_s, u"Yayın kayıt verisi üretmedi"_s);
    }
    if (!m_recordingFile.isEmpty()) {
        const QString file = std::exchange(m_recordingFile, QString());
        // The empty path ends the engine's recording. The file may still grow for a moment, so its
        // size is watched before the conversion reads it.
        co_await engine->setStringProperty(kStreamRecord, QString());
        co_await waitUntilStable(file);
        if (!self)
            serviceGone();
        co_return co_await finishRecording(file);
    }
    throw CaptureStateError(u"Kayıt başlatılmadı."_s);
}

// Returns after three repeats of the same size above zero: readings of 100, 250, 250, 250, 250 end
// at the fifth. Running out of time is no error; the caller goes on with the file as it is.
QCoro::Task<> PlaybackCaptureService::waitUntilStable(QString file)
{
    const std::chrono::milliseconds wait = m_options.stableWait;
    const std::chrono::milliseconds poll = m_options.stablePoll;
    QElapsedTimer waited;
    waited.start();
    qint64 previous = -1;
    int equal = 0;
    while (waited.elapsed() < wait.count()) {
        const qint64 size = fileSize(file);
        if (size > 0 && size == previous)
            ++equal;
        else
            equal = 0;
        previous = size;
        if (equal >= 3)
            co_return;
        co_await QCoro::sleepFor(poll);
    }
}

QCoro::Task<PlaybackCapture> PlaybackCaptureService::finishRecording(QString file)
{
    QPointer<PlaybackCaptureService> self(this);
    const QString name = QFileInfo(file).completeBaseName();
    const QString mp4 = temporaryFile(name, u"mp4"_s);
    // A copy of the function, so that it outlives a service destroyed during the conversion.
    const auto converter = m_options.converter;
    QString location;
    try {
        QCoro::Task<> conversion = converter(file, mp4);
        co_await std::move(conversion);
        // Thrown inside the try, this is swallowed by the handler below; the check after the block
        // raises the cancellation again.
        if (!self)
            serviceGone();
        location = save(mp4, name, true);
    } catch (...) {
        location.clear();
    }
    if (!self)
        serviceGone();
    if (!location.isEmpty()) {
        // The raw recording goes only once the MP4 is in its final place.
        QFile::remove(file);
        const PlaybackCapture capture{
            .name = name + u".mp4"_s, .location = location, .video = true
        };
        addToHistory(capture);
        co_return capture;
    }
    // A failed conversion may have left part of an MP4. The raw .ts is saved in its stead, without
    // a history entry, and the exception tells where.
    QFile::remove(mp4);
    QString saved;
    try {
        saved = save(file, name, true);
    } catch (const AppError &) {
        removeIfEmpty(file);
    }
    throw RecordingConversionException(saved);
}

QCoro::Task<CapturedFrame> PlaybackCaptureService::screenshot(CaptureEngine *engine, QString title)
{
    QPointer<PlaybackCaptureService> self(this);
    const QString name = safeCaptureName(title, m_options.clock(), std::nullopt);
    const QString file = temporaryFile(name, u"jpg"_s);
    // The last argument asks mpv for the video picture without subtitles or on-screen text.
    const QStringList arguments{ kScreenshotToFile, file, u"video"_s };
    co_await engine->command(arguments);
    if (!self)
        serviceGone();
    QFile image(file);
    if (!image.exists())
        throw CaptureFileError(u"Video karesi alınamadı."_s);
    if (!image.open(QIODevice::ReadOnly))
        throw CaptureFileError(u"Video karesi alınamadı."_s);
    CapturedFrame frame;
    // Read and closed before save(), which removes this file.
    frame.bytes = image.readAll();
    image.close();
    frame.capture = PlaybackCapture{
        .name = name + u".jpg"_s, .location = save(file, name, false), .video = false
    };
    addToHistory(frame.capture);
    co_return frame;
}

QCoro::Task<std::optional<QByteArray>> PlaybackCaptureService::previewFrame(CaptureEngine *engine)
{
    // The prefix and the running time keep a preview apart from a screenshot that waits in the
    // same folder.
    const QString file = temporaryFile(
        u"preview-"_s + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000), u"jpg"_s);
    std::optional<QByteArray> bytes;
    try {
        const QStringList arguments{ kScreenshotToFile, file, u"video"_s };
        co_await engine->command(arguments);
        QFile image(file);
        // The size of a missing file is 0, so a command that wrote nothing also ends as no frame.
        if (image.size() > 0 && image.open(QIODevice::ReadOnly))
            bytes = image.readAll();
    } catch (...) {
        bytes.reset();
    }
    // Runs after success and failure alike; the QFile was closed when the try block was left.
    QFile::remove(file);
    co_return bytes;
}

} // namespace vexa
