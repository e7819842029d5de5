#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace vexa {

class MediaContent;

// The source id of items that belong to no stored source.
inline constexpr QStringView kLocalParentalSource = u"local";
// The source name shown for items whose source has no name.
inline constexpr QStringView kDefaultParentalSourceName = u"Oynatma listesi";

// The parental view of one catalogue item, and the four keys every lock and
// decision is expressed in. Immutable and cheap to copy. The keys are derived
// on first use and then kept; deriving is thread-safe, so a caller may warm
// the keys of a large catalogue off the interface thread.
//
// A key is its prefix, a colon and the lower-case hex SHA-256 of the UTF-8
// bytes of a compact JSON array of texts. Stored records hold these keys, so
// the byte layout must never change.
class ParentalEntry
{
public:
    struct Fields
    {
        QString id;
        QString sourceId;
        QString sourceName;
        QString title;
        QString category;
        QString kind; // "live", "movie" or "series"
        QString seriesTitle;
    };

    ParentalEntry();
    explicit ParentalEntry(Fields fields);

    // The entry of a catalogue item; kind, category and production title come
    // from its inferred placement.
    static ParentalEntry media(
        const MediaContent &item, const std::optional<QString> &sourceName = std::nullopt);

    const QString &id() const { return m_data->fields.id; }
    const QString &sourceId() const { return m_data->fields.sourceId; }
    const QString &sourceName() const { return m_data->fields.sourceName; }
    const QString &title() const { return m_data->fields.title; }
    const QString &category() const { return m_data->fields.category; }
    const QString &kind() const { return m_data->fields.kind; }
    const QString &seriesTitle() const { return m_data->fields.seriesTitle; }

    const QString &sourceKey() const { return derivedKeys()[0]; }
    const QString &categoryKey() const { return derivedKeys()[1]; }
    // The item key for anything but a series episode with a production title.
    const QString &seriesKey() const { return derivedKeys()[2]; }
    const QString &itemKey() const { return derivedKeys()[3]; }
    // Source, category, series, item: the order decisions check them in.
    const std::array<QString, 4> &keys() const { return derivedKeys(); }

    bool operator==(const ParentalEntry &other) const;

private:
    struct Data
    {
        explicit Data(Fields f)
            : fields(std::move(f))
        {
        }

        Fields fields;
        mutable std::once_flag once;
        mutable std::array<QString, 4> keys;
    };

    const std::array<QString, 4> &derivedKeys() const;

    std::shared_ptr<const Data> m_data;
};

// One parental key: prefix ":" hex SHA-256 of the JSON array of parts.
QString parentalIdentity(QStringView prefix, const QStringList &parts);

} // namespace vexa

Q_DECLARE_METATYPE(vexa::ParentalEntry)
