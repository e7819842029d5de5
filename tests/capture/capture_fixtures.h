#pragma once

// Media and converters for the capture tests, made on the spot: a short
// MPEG-TS recording from ffmpeg's own test sources, the system's ffmpeg
// installed the way the player installs its converter (a folder with the
// program and its digest file), and small scripts that behave like a broken
// converter.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vexa::test {

inline QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// About `seconds` of 64x48 video and a tone as MPEG-TS.
inline QString makeTransportStream(const QString &path, int seconds = 2)
{
    const QString duration = QString::number(seconds);
    runTool(QStringLiteral("ffmpeg"),
        { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=") + duration,
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=") + duration, QStringLiteral("-c:v"),
            QStringLiteral("mpeg2video"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
            QStringLiteral("-f"), QStringLiteral("mpegts"), path });
    return path;
}

// Duration in seconds and the stream codecs that ffprobe reads from a file.
inline QString probe(const QString &path)
{
    return QString::fromUtf8(runTool(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration:stream=codec_name"), QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1"), path }));
}

inline double probedDuration(const QString &path)
{
    for (const QString &line : probe(path).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("duration=")))
            return line.mid(9).toDouble();
    }
    return -1;
}

inline QString sha256Hex(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// A converter folder as installed beside the program: the program (a link
// to the system's ffmpeg, or a script) and its digest file.
inline QString installConverter(const QString &folder, const QByteArray &script = {})
{
    const QString program = QDir(folder).filePath(QStringLiteral("ffmpeg/ffmpeg"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    if (script.isEmpty()) {
        QFile::link(QStringLiteral("/usr/bin/ffmpeg"), program);
    } else {
        writeFile(program, script);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeFile(program + QStringLiteral(".sha256"), sha256Hex(program).toLatin1() + "\n");
    return program;
}

} // namespace vexa::test
