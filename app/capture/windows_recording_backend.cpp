/*
 * Converts a recording to MP4 by running the FFmpeg program as a child process. remux() first has
 * verifyTool() compare the program with its recorded digest, then checks both paths, runs the
 * converter under a time limit and judges the result by exit status and output file. ErrorText
 * gathers the error output during the run, and that text becomes the message of the exception when
 * the conversion fails.
 */
#include "capture/windows_recording_backend.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <qcoro/qcoroprocess.h>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// Keeps received chunks while fewer than the limit are held, so the message
// stays bounded and its start is never cut inside a chunk.
class ErrorText : public QObject
{
public:
    explicit ErrorText(QProcess *process)
        : m_process(process)
    {
    }

    void readAvailable()
    {
        // Read even when the limit is reached, so that further output is dropped instead of piling
        // up in the process object. With 8000 characters held, a chunk of 1000 is still added
        // whole; the next one is not.
        const QString chunk = QString::fromUtf8(m_process->readAllStandardError());
        if (text.size() < WindowsRecordingBackend::kErrorTextLimit)
            text += chunk;
    }

    QString text;

private:
    QProcess *m_process;
};

} // namespace

RecordingTimeoutError::RecordingTimeoutError(QString message, std::chrono::milliseconds limit)
    : AppError(std::move(message))
    , m_limit(limit)
{
}

RecordingProcessError::RecordingProcessError(QString program, QString message)
    : AppError(std::move(message))
    , m_program(std::move(program))
{
}

// The digest path is built from m_executable, because the parameter has been moved from by then.
// This relies on m_executable being declared before m_digestFile.
WindowsRecordingBackend::WindowsRecordingBackend(
    QString executable, std::chrono::milliseconds limit, QString digestFile)
    : m_executable(std::move(executable))
    , m_limit(limit)
    , m_digestFile(digestFile.isEmpty() ? m_executable + u".sha256"_s : std::move(digestFile))
{
}

QString WindowsRecordingBackend::installedExecutable()
{
#ifdef Q_OS_WIN
    const QString name = u"ffmpeg.exe"_s;
#else
    const QString name = u"ffmpeg"_s;
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"ffmpeg/"_s + name);
}

// Options before "-i" apply to the input, those after it to the output, so output must stay last.
// The question marks let a recording without video or without audio pass; video is copied
// unchanged and audio becomes AAC. The "error" log level matters to remux(), which shows what the
// program prints as the failure message.
QStringList WindowsRecordingBackend::remuxArguments(const QString &input, const QString &output)
{
    return { u"-hide_banner"_s, u"-nostdin"_s, u"-y"_s, u"-loglevel"_s, u"error"_s, u"-fflags"_s,
        u"+discardcorrupt+genpts"_s, u"-i"_s, input, u"-map"_s, u"0:v:0?"_s, u"-map"_s, u"0:a:0?"_s,
        u"-map_metadata"_s, u"-1"_s, u"-c:v"_s, u"copy"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
        u"128k"_s, u"-avoid_negative_ts"_s, u"make_zero"_s, u"-movflags"_s, u"+faststart"_s,
        output };
}

void WindowsRecordingBackend::verifyTool() const
{
    if (!QFileInfo(m_executable).isFile())
        throw RecordingFileError(u"Windows FFmpeg bileşeni kurulumda bulunamadı."_s);
    QFile digestFile(m_digestFile);
    if (!digestFile.exists() || !digestFile.open(QIODevice::ReadOnly))
        throw RecordingFileError(u"FFmpeg bütünlük dosyası bulunamadı."_s);
    const QString text = QString::fromUtf8(digestFile.readAll()).trimmed();
    static const QRegularExpression whitespace(u"\\s+"_s);
    static const QRegularExpression hex(u"^[0-9a-f]{64}$"_s);
    // Takes the first word, so a file name may follow the digest. An empty file gives an empty
    // token, which the pattern refuses.
    const QString token = text.split(whitespace).value(0).toLower();
    if (!hex.match(token).hasMatch())
        throw RecordingFormatError(u"FFmpeg SHA-256 kaydı geçersiz."_s);
    // The file is hashed as a stream, not loaded whole. toHex() writes lower case, which is why
    // the token was lowered too.
    QFile program(m_executable);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!program.open(QIODevice::ReadOnly) || !hash.addData(&program)
        || QString::fromLatin1(hash.result().toHex()) != token)
        throw RecordingFileError(u"FFmpeg bütünlük doğrulaması başarısız."_s);
}

QCoro::Task<> WindowsRecordingBackend::remux(QString input, QString output) const
{
    verifyTool();
    const QString program = m_executable;
    const std::chrono::milliseconds limit = m_limit;
    const QString in = QFileInfo(input).absoluteFilePath();
    const QString out = QFileInfo(output).absoluteFilePath();
    const QFileInfo inputInfo(in);
    if (!inputInfo.isFile() || inputInfo.size() <= 0)
        throw RecordingFileError(u"Yerel kayıt dosyası boş veya bulunamadı."_s);
    // Must come before the removal below, which would otherwise delete the recording itself. Names
    // that differ only in case count as the same file on every platform.
    if (in.compare(out, Qt::CaseInsensitive) == 0)
        throw RecordingFileError(u"Giriş ve çıkış kayıt yolları aynı olamaz."_s);
    QDir().mkpath(QFileInfo(out).absolutePath());
    // An output left from an earlier run could otherwise pass the check of the result below.
    QFile::remove(out);

    QProcess process;
    process.setProgram(program);
    process.setArguments(remuxArguments(in, out));
    process.setStandardOutputFile(QProcess::nullDevice());
    // Declared after the process, so it is destroyed first and its pointer stays valid.
    ErrorText collector(&process);
    QObject::connect(
        &process, &QProcess::readyReadStandardError, &collector, &ErrorText::readAvailable);
    process.start();
    const bool started = co_await qCoro(process).waitForStarted(std::chrono::seconds(30));
    const bool finished = started
        && co_await qCoro(process).waitForFinished(std::max(limit, std::chrono::milliseconds(1)));
    // The wait after kill() lets the program let go of the output, since Windows may refuse to
    // remove an open file. A program that never started skips this branch and ends as a
    // RecordingProcessError.
    if (started && !finished) {
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::seconds(30));
        QFile::remove(out);
        throw RecordingTimeoutError(u"MP4 dönüştürme zaman aşımına uğradı."_s, limit);
    }
    // Picks up error output that no signal has delivered yet.
    collector.readAvailable();
    const QFileInfo result(out);
    // Exit code 0 alone is not enough: a missing or empty output also counts as a failure.
    if (started && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && result.isFile() && result.size() > 0)
        co_return;
    QFile::remove(out);
    const QString message = collector.text.trimmed();
    throw RecordingProcessError(
        program, message.isEmpty() ? u"FFmpeg MP4 oluşturamadı."_s : message);
}

} // namespace vexa
