#pragma once

#include "core/app_error.h"

#include <QByteArray>
#include <QString>

namespace vexa {

// One saved capture, as the history keeps it.
struct PlaybackCapture
{
    // The capture name with ".mp4" (recording) or ".jpg" (screenshot).
    QString name;
    // Full path of the saved file, with a collision suffix such as " (2)".
    QString location;
    bool video = false;

    // Compact JSON text with the keys "name", "location" and "video".
    QString toJson() const;
    // "name" and "location" absent read as empty, of another type fail;
    // "video" is true only for the JSON value true. RecordFormatError.
    static PlaybackCapture fromJson(const QString &text);

    friend bool operator==(const PlaybackCapture &, const PlaybackCapture &) = default;
};

struct CapturedFrame
{
    PlaybackCapture capture;
    QByteArray bytes;
};

// A failed start or stop; what() is the code, a colon, a blank and the text.
class CaptureFailure : public AppError
{
public:
    CaptureFailure(QString code, QString text);
    const QString &code() const { return m_code; }
    const QString &text() const { return m_text; }

private:
    QString m_code;
    QString m_text;
};

// The conversion failed after the unconverted recording was saved in place
// of the MP4.
class RecordingConversionException : public AppError
{
public:
    explicit RecordingConversionException(QString savedRecording = {});
    // Where the MPEG-TS recording was saved; empty when even that failed.
    const QString &savedRecording() const { return m_savedRecording; }

private:
    QString m_savedRecording;
};

// A file that could not be made, saved or read ("Video karesi alınamadı.").
class CaptureFileError : public AppError
{
public:
    using AppError::AppError;
};

// An operation at the wrong time ("Kayıt başlatılmadı.").
class CaptureStateError : public AppError
{
public:
    using AppError::AppError;
};

// The notice for a failed capture start or stop.
QString captureFailureText(const std::exception &error);

} // namespace vexa
