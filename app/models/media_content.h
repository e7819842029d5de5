#pragma once

#include "core/json.h"
#include "models/catalog_metadata.h"
#include "models/media_content_fields.h"
#include "models/media_kind.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace vexa {

using Micros = std::chrono::microseconds;

// One cast or crew member of an item.
struct MediaPerson
{
    QString name;
    QString role;
    QString profileUri;

    Json toJson() const;
    // Reads all three members as optional texts.
    static MediaPerson fromJson(const Json &object);
    bool operator==(const MediaPerson &) const = default;
};

// How a field is held, read from JSON and written to it.
enum class FieldKind {
    Id, // text, required; a SHA-256 hex id is held as its 32 bytes
    RequiredText, // written always
    Text, // empty when absent, written when not empty
    OptionalText, // none when absent, written when present
    RequiredInteger, // written always
    OptionalInteger, // none when absent, written when present
    RequiredMillis, // a time span as whole milliseconds, written always
    Millis, // zero when absent, written when above zero
    OptionalReal, // any JSON number, written when present
    Real, // zero when absent, written when above zero
    Flag, // false when absent, written always
    LiveFlag, // false when absent, written always from isLive()
    TextList, // non-text entries dropped, written when not empty
    PersonList, // non-objects and nameless persons dropped, written when not empty
};

template <FieldKind> struct FieldTraits;
template <> struct FieldTraits<FieldKind::Id>
{
    using Value = QString;
    using Option = QString;
};
template <> struct FieldTraits<FieldKind::RequiredText>
{
    using Value = QString;
    using Option = std::optional<QString>; // absent: mediaFromUri's own default
};
template <> struct FieldTraits<FieldKind::Text>
{
    using Value = QString;
    using Option = QString;
};
template <> struct FieldTraits<FieldKind::OptionalText>
{
    using Value = std::optional<QString>;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::RequiredInteger>
{
    using Value = qint64;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::OptionalInteger>
{
    using Value = std::optional<qint64>;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::RequiredMillis>
{
    using Value = Micros;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::Millis>
{
    using Value = Micros;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::OptionalReal>
{
    using Value = std::optional<double>;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::Real>
{
    using Value = double;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::Flag>
{
    using Value = bool;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::LiveFlag>
{
    using Value = bool;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::TextList>
{
    using Value = QStringList;
    using Option = Value;
};
template <> struct FieldTraits<FieldKind::PersonList>
{
    using Value = QList<MediaPerson>;
    using Option = Value;
};

template <FieldKind K> using FieldValue = typename FieldTraits<K>::Value;
template <FieldKind K> using FieldOption = typename FieldTraits<K>::Option;
// withMetadata's argument: none keeps the old value.
template <typename T> struct FieldArgumentOf
{
    using Type = std::optional<T>;
};
template <typename T> struct FieldArgumentOf<std::optional<T>>
{
    using Type = std::optional<T>;
};
template <FieldKind K> using FieldArgument = typename FieldArgumentOf<FieldValue<K>>::Type;

// The fields by number, in declaration order.
enum class MediaField : int {
#define VEXA_FIELD_ENUM(kind, name, key, rank, option, use) name,
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_ENUM)
#undef VEXA_FIELD_ENUM
};

struct MediaFieldInfo
{
    FieldKind kind;
    const char *key;
    int rank;
};

inline constexpr MediaFieldInfo kMediaFields[] = {
#define VEXA_FIELD_INFO(kind, name, key, rank, option, use) { FieldKind::kind, key, rank },
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_INFO)
#undef VEXA_FIELD_INFO
};
inline constexpr int kMediaFieldCount = int(std::size(kMediaFields));
static_assert(kMediaFieldCount <= 64, "the record's presence mask has 64 bits");

// Every field of an item, by name; what MediaContent is built from.
struct MediaContentFields
{
#define VEXA_FIELD_MEMBER(kind, name, key, rank, option, use) FieldValue<FieldKind::kind> name{};
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_MEMBER)
#undef VEXA_FIELD_MEMBER
};

// The arguments of withMetadata; an absent member keeps the old value.
struct MetadataUpdate
{
#define VEXA_FIELD_ARGUMENT(kind, name, key, rank, option, use)                                    \
    VEXA_MEDIA_FIELD_IF_METADATA_##use(FieldArgument<FieldKind::kind> name;)
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_ARGUMENT)
#undef VEXA_FIELD_ARGUMENT
    bool clearTmdb = false;
};

// One playable catalogue item. Immutable and cheap to copy: copies share one
// compact record (UTF-8 texts, the id as its 32 digest bytes), and records
// made in bulk share blocks of memory, so a catalogue of a million items
// stays small. Getters decode on each call; bulk users keep what they need.
class MediaContent
{
public:
    explicit MediaContent(const MediaContentFields &fields);

    static MediaContent fromJson(const Json &object);
    Json toJson() const;

    MediaContent withMetadata(const MetadataUpdate &update) const;
    // A copy that belongs to another source (the store sets it on load).
    MediaContent withSourceId(std::optional<QString> sourceId) const;

    // Inferred anew on every call; bulk users keep the result.
    CatalogMetadata metadata() const;
    bool isLive() const;

#define VEXA_FIELD_GETTER(kind, name, key, rank, option, use)                                      \
    FieldValue<FieldKind::kind> name() const;
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_GETTER)
#undef VEXA_FIELD_GETTER

    // The id's 32 SHA-256 bytes; empty for an id that is not a content id
    // (an old stored row may carry any text).
    QByteArrayView idDigest() const;

    // Every field, flat; for copies with a few changes.
    MediaContentFields fields() const;

    bool operator==(const MediaContent &other) const;

private:
    friend class MediaRecordBuilder;
    explicit MediaContent(std::shared_ptr<const std::byte> record);

    std::shared_ptr<const std::byte> m_record;
};

} // namespace vexa

// Two pointers with no pointer to itself: lists may move it as bytes.
Q_DECLARE_TYPEINFO(vexa::MediaContent, Q_RELOCATABLE_TYPE);

namespace vexa {

// The host name of the legacy image server whose backdrops clearTmdb drops.
inline constexpr char16_t kTmdbImageHost[] = u"image.tmdb.org";

} // namespace vexa
