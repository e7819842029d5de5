/*
 * Turns a seeded pseudo-random sequence into playlist entries and renders them in two forms, built
 * media items and M3U text. Both forms call generateEntries, so with equal count and seed the item
 * at one position and the playlist entry at that position have the same title and address. The
 * number and order of the random draws shape the output: an added or removed draw shifts what
 * later entries receive for the same seed.
 */
#include "support/catalog_generator.h"

#include "models/content_id.h"
#include "models/media_record.h"

#include <random>

using namespace Qt::StringLiterals;

namespace vexa::test {
namespace {

const QStringList kChannels = { u"TRT 1"_s, u"Show TV"_s, u"Kanal D"_s, u"Star TV"_s, u"ATV"_s,
    u"FOX"_s, u"TV8"_s, u"Habertürk"_s, u"CNN Türk"_s, u"NTV"_s, u"TRT Spor"_s, u"beIN Sports 1"_s,
    u"S Sport"_s, u"TRT Belgesel"_s, u"National Geographic"_s, u"Cartoon Network"_s,
    u"Minika Çocuk"_s, u"TRT Müzik"_s, u"Kral Pop"_s, u"Deutsche Welle"_s, u"Euronews"_s,
    u"Al Jazeera العربية"_s };
const QStringList kChannelGroups = { u"TR | Ulusal"_s, u"TR | Haber"_s, u"TR | Spor"_s,
    u"TR | Belgesel"_s, u"TR | Çocuk"_s, u"TR | Müzik"_s, u"DE | Nachrichten"_s, u"AR | أخبار"_s };
// Non-blank suffixes bring their own leading space, because the title is joined without a
// separator.
const QStringList kQualities = { u""_s, u" HD"_s, u" FHD"_s, u" 4K"_s, u" SD"_s };

const QStringList kWordsA = { u"Kırmızı"_s, u"Sessiz"_s, u"Son"_s, u"Gizli"_s, u"Kayıp"_s,
    u"Büyük"_s, u"Karanlık"_s, u"Öfkeli"_s, u"Yalnız"_s, u"Çılgın"_s, u"Güneşli"_s, u"İstanbul"_s,
    u"Şeytan"_s, u"Uzak"_s, u"Eski"_s };
const QStringList kWordsB
    = { u"Gece"_s, u"Yol"_s, u"Şehir"_s, u"Deniz"_s, u"Kalp"_s, u"Rüya"_s, u"Savaş"_s, u"Aşk"_s,
          u"Ağaç"_s, u"Işık"_s, u"Köprü"_s, u"Dağ"_s, u"Hikaye"_s, u"Oyun"_s, u"Gölge"_s };
const QStringList kWordsC = { u""_s, u" Zamanı"_s, u" Yolculuğu"_s, u" Sırrı"_s, u" Efsanesi"_s,
    u" Günleri"_s, u" Masalı"_s, u" 2"_s };
const QStringList kFilmGroups
    = { u"Filmler | Aksiyon"_s, u"Filmler | Dram"_s, u"Filmler | Komedi"_s, u"Yabancı Filmler"_s,
          u"VOD | Korku"_s, u"Sinema | Belgesel"_s, u"4K Filmler"_s };
const QStringList kSeriesGroups = { u"Diziler | Yerli"_s, u"Yabancı Diziler"_s,
    u"Series | Netflix"_s, u"Diziler | Tarih"_s, u"Diziler | Çocuk"_s };

// The standard fixes the number sequence of mt19937 for a given seed, and the plain modulo below
// keeps the reduction independent of the library, which the standard distributions do not promise.
class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    // Gives 0 to bound - 1; bound must be above zero.
    int below(int bound) { return int(m_random() % quint32(bound)); }
    // The list must not be empty, and the reference stays valid only as long as the list does.
    const QString &pick(const QStringList &list) { return list.at(below(int(list.size()))); }

private:
    std::mt19937 m_random;
};

QString providerAddress(const char16_t *folder, int number, const char16_t *extension)
{
    return u"http://provider.example:8080/"_s + QString::fromUtf16(folder) + u"/viewer/s3cret/"_s
        + QString::number(number) + QString::fromUtf16(extension);
}

} // namespace

QList<GeneratedEntry> generateEntries(int count, quint32 seed)
{
    Generator random(seed);
    QList<GeneratedEntry> entries;
    entries.reserve(count);
    // These three live outside the loop so that a series continues across the live and film
    // entries that fall between its episodes.
    int seriesNumber = 0;
    int episode = 0;
    int season = 1;
    for (int i = 0; i < count; ++i) {
        GeneratedEntry entry;
        // Rolls 0 and 1 make a live channel, 2 to 5 a film and 6 to 9 an episode, hence the
        // 20/40/40 mix.
        const int roll = random.below(10);
        if (roll < 2) {
            entry.kind = MediaKind::Live;
            const QString &channel = random.pick(kChannels);
            entry.title = channel + random.pick(kQualities);
            entry.group = random.pick(kChannelGroups);
            // The loop index makes the address unique within its folder, and each kind has a
            // folder of its own.
            entry.uri = providerAddress(u"live", 100000 + i, u".ts");
            // Built from the channel without its quality suffix, so all variants of a channel
            // share one guide id: "TRT 1" gives "trt1.tr".
            entry.epgId = channel.toLower().remove(u' ') + u".tr"_s;
            // Logos repeat after 997 entries, so entries 3 and 1000 share 3.png if both are live.
            entry.logo = u"http://provider.example/logos/"_s + QString::number(i % 997) + u".png"_s;
        } else if (roll < 6) {
            entry.kind = MediaKind::Movie;
            // The year falls between 1980 and 2025.
            entry.title = random.pick(kWordsA) + u' ' + random.pick(kWordsB) + random.pick(kWordsC)
                + u" ("_s + QString::number(1980 + random.below(46)) + u')';
            entry.group = random.pick(kFilmGroups);
            entry.uri = providerAddress(u"movie", 200000 + i, u".mkv");
            entry.logo = u"http://provider.example/posters/"_s + QString::number(i) + u".jpg"_s;
        } else {
            entry.kind = MediaKind::Series;
            // Episode is zero here only before the first series entry, which therefore starts
            // series 1 without a draw; later entries start a new series one time in twelve.
            if (episode == 0 || random.below(12) == 0) {
                ++seriesNumber;
                season = 1;
                episode = 0;
            }
            // One entry in ten moves on to the next season, and its numbering restarts at episode
            // 1 through the increment below.
            if (random.below(10) == 0) {
                ++season;
                episode = 0;
            }
            ++episode;
            const QString series = random.pick(kWordsB) + u' ' + random.pick(kWordsA) + u' '
                + QString::number(seriesNumber % 500);
            // About a third of the titles use the Turkish wording, "2. Sezon 7. Bölüm", and the
            // rest the short form, "S02E07". The padding only widens: episode 112 stays "E112".
            if (random.below(3) == 0)
                entry.title = series + u' ' + QString::number(season) + u". Sezon "_s
                    + QString::number(episode) + u". Bölüm"_s;
            else
                entry.title = series + u" S"_s + QString::number(season).rightJustified(2, u'0')
                    + u'E' + QString::number(episode).rightJustified(2, u'0');
            entry.group = random.pick(kSeriesGroups);
            entry.uri = providerAddress(u"series", 300000 + i, u".mkv");
            entry.logo
                = u"http://provider.example/covers/"_s + QString::number(seriesNumber) + u".jpg"_s;
        }
        entries.append(std::move(entry));
    }
    return entries;
}

QList<MediaContent> generateCatalog(int count, quint32 seed)
{
    QList<MediaContent> items;
    items.reserve(count);
    // Records share blocks of memory, as the reader places them.
    MediaRecordBlocks blocks;
    MediaRecordBuilder builder;
    for (const GeneratedEntry &entry : generateEntries(count, seed)) {
        // The colour is the low 24 bits of the address hash under a fixed top byte: a hash ending
        // in 345678 gives 0xFF345678.
        builder.setFields(MediaContentFields{
            .id = contentId(entry.uri),
            .title = entry.title,
            .subtitle = entry.group,
            .colorValue = 0xFF000000 | (qint64(qHash(entry.uri)) & 0xFFFFFF),
            .uri = entry.uri,
            .storedIsLive = entry.kind == MediaKind::Live,
            .artworkUri = entry.logo,
            .epgId = entry.epgId,
            .isPlaylistEntry = true,
        });
        items.append(builder.build(&blocks));
    }
    return items;
}

QByteArray generatePlaylist(int count, quint32 seed)
{
    QByteArray text;
    // An estimate that avoids repeated growth: 1000 entries reserve 260128 bytes. Widening before
    // the multiplication keeps large counts from overflowing int.
    text.reserve(qsizetype(count) * 260 + 128);
    text += "#EXTM3U "
            "url-tvg=\"http://provider.example/xmltv.php?username=viewer&password=s3cret\"\n";
    for (const GeneratedEntry &entry : generateEntries(count, seed)) {
        // Values go in unescaped, so words added to the lists above must contain no double quote
        // or line break. Films and episodes have no guide id and still write the attribute, with
        // nothing in it.
        text += "#EXTINF:-1 tvg-id=\"" + entry.epgId.toUtf8() + "\" tvg-name=\""
            + entry.title.toUtf8() + "\" tvg-logo=\"" + entry.logo.toUtf8() + "\" group-title=\""
            + entry.group.toUtf8() + "\"," + entry.title.toUtf8() + '\n';
        text += entry.uri.toUtf8() + '\n';
    }
    return text;
}

} // namespace vexa::test
