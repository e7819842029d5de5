#pragma once

// Turns a finished MPEG-TS recording into an MP4 file with the FFmpeg
// program installed beside the host program. The program is checked against
// the SHA-256 in its digest file (the program's path with ".sha256") before
// every use, so that only the converter installed with the player is run.

#include "core/app_error.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vexa {

// A missing or unusable file: the converter, its digest, the recording.
class RecordingFileError : public AppError
{
public:
    using AppError::AppError;
};

class RecordingFormatError : public AppError
{
public:
    using AppError::AppError;
};

class RecordingTimeoutError : public AppError
{
public:
    RecordingTimeoutError(QString message, std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};

// The converter ran and failed; the message is its trimmed error output.
class RecordingProcessError : public AppError
{
public:
    RecordingProcessError(QString program, QString message);
    const QString &program() const { return m_program; }

private:
    QString m_program;
};

class WindowsRecordingBackend
{
public:
    static constexpr std::chrono::milliseconds kDefaultLimit = std::chrono::seconds(1800);
    // Error output kept for the message; the chunk that crosses it is kept whole.
    static constexpr qsizetype kErrorTextLimit = 8192;

    // The digest file is the program's path with ".sha256" unless given
    // (where the program's own folder cannot take it, as with /usr/bin).
    explicit WindowsRecordingBackend(QString executable = installedExecutable(),
        std::chrono::milliseconds limit = kDefaultLimit, QString digestFile = {});

    // The folder "ffmpeg" beside the running program, holding "ffmpeg.exe"
    // on Windows and "ffmpeg" elsewhere.
    static QString installedExecutable();
    static QStringList remuxArguments(const QString &input, const QString &output);

    const QString &executable() const { return m_executable; }

    // Writes output from scratch; on any failure no output is left behind
    // and the input is untouched.
    QCoro::Task<> remux(QString input, QString output) const;

private:
    void verifyTool() const;

    QString m_executable;
    std::chrono::milliseconds m_limit;
    QString m_digestFile;
};

} // namespace vexa
