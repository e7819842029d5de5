#pragma once

// The one list of a catalogue item's fields. The record, its JSON form, the
// stored-row reader, the playlist parser's pending entry, mediaFromUri's
// options and withMetadata's arguments are all made from it, so a new field
// is added here and nowhere else.
//
// X(kind, name, key, rank, option, use)
//   kind    how the value is held, read and written (FieldKind)
//   name    the member of MediaContentFields and the getter of MediaContent
//   key     the JSON key
//   rank    the key's position in toJson's output
//   option  the member's name in MediaFromUriOptions (used for Option and
//           Entry fields only)
//   use     where else the field appears:
//             Record           nowhere else
//             Option           mediaFromUri's options
//             Entry            options and the parser's pending entry
//             EntryMetadata    options, pending entry and withMetadata
//             PendingMetadata  pending entry and withMetadata
//             Metadata         withMetadata
// Members are declared in this order.
#define VEXA_MEDIA_CONTENT_FIELDS(X)                                                               \
    X(Id, id, "id", 0, id, Record)                                                                 \
    X(RequiredText, title, "title", 1, title, EntryMetadata)                                       \
    X(RequiredText, subtitle, "subtitle", 2, group, Entry)                                         \
    X(RequiredMillis, duration, "durationMs", 3, duration, Record)                                 \
    X(RequiredInteger, colorValue, "colorValue", 4, colorValue, Record)                            \
    X(RequiredText, uri, "uri", 5, uri, Record)                                                    \
    X(LiveFlag, storedIsLive, "isLive", 6, live, Option)                                           \
    X(OptionalText, mediaType, "mediaType", 8, mediaType, Entry)                                   \
    X(OptionalText, seriesTitle, "seriesTitle", 9, seriesTitle, Entry)                             \
    X(OptionalInteger, seasonNumber, "seasonNumber", 10, seasonNumber, Entry)                      \
    X(OptionalInteger, episodeNumber, "episodeNumber", 11, episodeNumber, Entry)                   \
    X(Text, artworkUri, "artworkUri", 12, artworkUri, EntryMetadata)                               \
    X(Text, backdropUri, "backdropUri", 13, backdropUri, EntryMetadata)                            \
    X(Text, trailerUri, "trailerUri", 14, trailerUri, Entry)                                       \
    X(Text, overview, "overview", 15, overview, PendingMetadata)                                   \
    X(OptionalInteger, tmdbId, "tmdbId", 16, tmdbId, Metadata)                                     \
    X(OptionalInteger, tvmazeId, "tvmazeId", 17, tvmazeId, Metadata)                               \
    X(Text, wikidataId, "wikidataId", 27, wikidataId, Metadata)                                    \
    X(Text, ratingSource, "ratingSource", 28, ratingSource, Metadata)                              \
    X(Text, youtubeTrailerKey, "youtubeTrailerKey", 18, youtubeTrailerKey, Metadata)               \
    X(OptionalInteger, releaseYear, "releaseYear", 19, releaseYear, PendingMetadata)               \
    X(OptionalReal, rating, "rating", 20, rating, PendingMetadata)                                 \
    X(Millis, metadataRuntime, "metadataRuntimeMs", 21, metadataRuntime, Metadata)                 \
    X(TextList, genres, "genres", 22, genres, PendingMetadata)                                     \
    X(PersonList, cast, "cast", 23, cast, Metadata)                                                \
    X(Text, director, "director", 24, director, Metadata)                                          \
    X(Text, metadataSource, "metadataSource", 25, metadataSource, Metadata)                        \
    X(Real, metadataConfidence, "metadataConfidence", 26, metadataConfidence, Metadata)            \
    X(OptionalText, sourceId, "sourceId", 29, sourceId, Record)                                    \
    X(Text, epgId, "epgId", 30, epgId, Entry)                                                      \
    X(Flag, isPlaylistEntry, "isPlaylistEntry", 7, playlistEntry, Option)

// VEXA_MEDIA_FIELD_IF_<role>_<use>(...) keeps its arguments when a field of
// that use takes part in the role.
#define VEXA_MEDIA_FIELD_IF_OPTION_Record(...)
#define VEXA_MEDIA_FIELD_IF_OPTION_Option(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_OPTION_Entry(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_OPTION_EntryMetadata(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_OPTION_PendingMetadata(...)
#define VEXA_MEDIA_FIELD_IF_OPTION_Metadata(...)
#define VEXA_MEDIA_FIELD_IF_METADATA_Record(...)
#define VEXA_MEDIA_FIELD_IF_METADATA_Option(...)
#define VEXA_MEDIA_FIELD_IF_METADATA_Entry(...)
#define VEXA_MEDIA_FIELD_IF_METADATA_EntryMetadata(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_METADATA_PendingMetadata(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_METADATA_Metadata(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_PENDING_Record(...)
#define VEXA_MEDIA_FIELD_IF_PENDING_Option(...)
#define VEXA_MEDIA_FIELD_IF_PENDING_Entry(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_PENDING_EntryMetadata(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_PENDING_PendingMetadata(...) __VA_ARGS__
#define VEXA_MEDIA_FIELD_IF_PENDING_Metadata(...)
