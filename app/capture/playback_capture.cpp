/*
 * Turns saved captures into JSON text and back, and capture errors into the notice for the user.
 * The error classes build their what() text here, but captureFailureText reads the typed fields
 * instead.
 */
#include "capture/playback_capture.h"

#include "core/json.h"

using namespace Qt::StringLiterals;

namespace vexa {

QString PlaybackCapture::toJson() const
{
    Json json = Json::object();
    json["name"] = toStd(name);
    json["location"] = toStd(location);
    json["video"] = video;
    return QString::fromUtf8(json::dump(json));
}

PlaybackCapture PlaybackCapture::fromJson(const QString &text)
{
    const Json parsed = json::parse(text.toUtf8());
    const Json &object = json::requireObject(parsed, "capture");
    PlaybackCapture capture;
    capture.name = json::optionalString(object, "name").value_or(QString());
    capture.location = json::optionalString(object, "location").value_or(QString());
    const Json *video = json::member(object, "video");
    // The null and type tests come first, so get runs only on a boolean.
    capture.video = video && video->is_boolean() && video->get<bool>();
    return capture;
}

// The base class is built before the members, so it copies code and text; they may be moved only
// afterwards.
CaptureFailure::CaptureFailure(QString code, QString text)
    : AppError(code + u": "_s + text)
    , m_code(std::move(code))
    , m_text(std::move(text))
{
}

RecordingConversionException::RecordingConversionException(QString savedRecording)
    : AppError(u"R_REMUX: MP4 dönüşümü tamamlanamadı"_s)
    , m_savedRecording(std::move(savedRecording))
{
}

QString captureFailureText(const std::exception &error)
{
    // R_SET, for example, reads "Kayıt motoru başlatılamadı (R_SET)".
    if (const auto *failure = dynamic_cast<const CaptureFailure *>(&error))
        return failure->text() + u" ("_s + failure->code() + u')';
    if (dynamic_cast<const RecordingConversionException *>(&error))
        return u"MP4 dönüşümü tamamlanamadı; kaynak kayıt korundu. (R_REMUX)"_s;
    // Cancellations and file errors end here too.
    return u"Kayıt işlemi tamamlanamadı. (R_OPEN)"_s;
}

} // namespace vexa
