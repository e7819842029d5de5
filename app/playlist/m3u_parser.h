#pragma once

// M3U playlist parsing: lines in, catalogue items out. Used by the playlist
// reader, which feeds it the bytes of a download or a file as they arrive.

#include "models/catalog_load_progress.h"
#include "models/media_content.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace vexa {

// The viewer-facing texts of playlist reading.
namespace playlist_text {
inline constexpr char16_t kInvalidAddress[] = u"Geçerli bir HTTP/HTTPS adresi girin.";
inline constexpr char16_t kNotServed[] = u"Kaynak sunucusu listeyi döndürmedi.";
inline constexpr char16_t kWebPage[] = u"Liste yerine bir web sayfası döndü.";
inline constexpr char16_t kNotM3u[] = u"Kaynak geçerli bir M3U listesi döndürmedi.";
// Not about the playlist itself: the connection or its time limits.
inline constexpr char16_t kConnectionFailed[]
    = u"Kaynak sunucusuna bağlanılamadı. Sunucu, ağ veya güvenlik duvarını kontrol edin.";
inline constexpr char16_t kTimedOut[] = u"Kaynak sunucusu bağlantısı zaman aşımına uğradı.";
inline constexpr char16_t kFileUnreadable[]
    = u"Kaynak açılamadı. Adresi, dosyayı ve bağlantınızı kontrol edin.";
} // namespace playlist_text

// The metadata source and rating source of every playlist item.
inline constexpr char16_t kProviderSource[] = u"Kaynak";

// The named options of mediaFromUri; each absent one keeps its default.
struct MediaFromUriOptions
{
#define VEXA_FIELD_OPTION(kind, name, key, rank, option, use)                                      \
    VEXA_MEDIA_FIELD_IF_OPTION_##use(FieldOption<FieldKind::kind> option{};)
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_OPTION)
#undef VEXA_FIELD_OPTION
};

// One item for one address. The id hashes the address text exactly as given;
// without a title the last path segment names the item ("Video" when the path
// has none); without a group, or with an empty one, it goes under
// "Canlı yayın" or "Video".
MediaContent mediaFromUri(const QString &address, const MediaFromUriOptions &options = {});

// Whether an address the viewer typed names a playlist rather than a stream:
// a path ending in /get.php, .m3u or .m3u8, or a "type" query of m3u or
// m3u_plus.
bool looksLikePlaylist(const QUrl &uri);

// An absolute http(s) image address without user information for a playlist
// text (relative texts resolve against base), else the empty text.
QString resolveArtwork(const QString &text, const QUrl &base);

// The guide address named in a playlist header: resolved against the
// playlist's address, http(s) with a host and without user information.
std::optional<QUrl> playlistEpgUri(const QString &text, const QUrl &playlistAddress);

// Parses one playlist run. Feed it bytes in pieces of any size, with the same
// result whatever the pieces; lines end at LF, CRLF or CR, malformed UTF-8
// becomes replacement characters. Repeated addresses replace the earlier item
// in place. Address lines that are not usable addresses are skipped. Format
// problems, and a line longer than kMaxLineBytes, throw FormatError with the
// viewer's message.
class M3uParser
{
public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    explicit M3uParser(const QUrl &base);
    ~M3uParser();
    M3uParser(const M3uParser &) = delete;
    M3uParser &operator=(const M3uParser &) = delete;

    void feed(QByteArrayView bytes);
    // Ends the input: parses a last line that has no line end.
    void close();
    // The items in first-seen order, or the playlist's own address as one
    // item for an HLS playlist. Fails without a "#EXTM3U" header.
    QList<MediaContent> finish();

    qsizetype itemCount() const;
    // The held items by kind; after finish() the counts of its list.
    const CatalogLoadCounter &counter() const;
    // The first usable guide address of the header; none for HLS.
    std::optional<QUrl> guideAddress() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vexa
