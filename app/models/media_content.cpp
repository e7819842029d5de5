/*
 * Keeps each media item as one packed run of bytes and converts it to and from plain fields and
 * JSON. MediaRecordBuilder gathers values in one slot per field, and build() writes the set ones
 * in table order, into a shared block or an allocation of their own. A getter finds its field by
 * reading the mask and stepping over the values before it, then decodes it afresh. A finished
 * record is not altered: the with... methods unpack the fields, change them and build a new one.
 * The field table drives all of this, so the writer in build() and the readers skip() and
 * readValue() must agree on the bytes of each kind.
 */
#include "models/media_content.h"

#include "models/media_record.h"

#include <array>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// A record: a 64-bit mask of the fields that differ from their defaults,
// then the value of each of those in field order. Integers are zigzag
// varints, reals 8 bytes, texts a varint length and UTF-8, flags nothing but
// their bit; an id is a tag byte, then 32 digest bytes or a text; lists are a
// varint count, then their texts (three per person).

using Byte = std::byte;

// Seven bits go into each byte, lowest first, and the top bit says that more follow: 300 becomes
// 0xAC 0x02. A value below 128 takes one byte, the largest 64-bit value ten.
void putVarint(std::string &out, quint64 value)
{
    while (value >= 0x80) {
        out.push_back(char(value | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

// Expects p at the start of a varint written by putVarint and leaves it on the byte after. The end
// is known only from the first byte below 0x80, so a wrong start misreads all that follows.
quint64 getVarint(const Byte *&p)
{
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = quint64(*p++);
        value |= (byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
        shift += 7;
    }
}

// Moves the sign to the lowest bit so that small negative numbers stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. For a negative value the right shift gives all ones, which flips the other
// bits.
quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

// Undoes zigzag: 3 has its low bit set, so 1 is combined with -1 by exclusive or, which gives -2.
qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// The length counts bytes, not characters, and no terminator is written, so a text may contain
// zero bytes.
void putText(std::string &out, QByteArrayView utf8)
{
    putVarint(out, quint64(utf8.size()));
    out.append(utf8.data(), size_t(utf8.size()));
}

// Returns a view into the record itself and moves p past the text. The view is good only while the
// record's memory is held, so callers decode or copy it before letting go.
QByteArrayView getText(const Byte *&p)
{
    const auto size = qsizetype(getVarint(p));
    const QByteArrayView text(reinterpret_cast<const char *>(p), size);
    p += size;
    return text;
}

std::string stdOf(QByteArrayView utf8)
{
    return std::string(utf8.data(), size_t(utf8.size()));
}

// Copied out rather than read through a pointer, because records lie end to end in a block and may
// start at an address that is not aligned for 64 bits.
quint64 maskOf(const Byte *record)
{
    quint64 mask = 0;
    std::memcpy(&mask, record, sizeof mask);
    return mask;
}

// Must step over exactly the bytes that build() writes for the kind; one byte too many or too few
// shifts every later field of the record. A new kind therefore needs a case here, in build() and
// in readValue().
const Byte *skip(FieldKind kind, const Byte *p)
{
    switch (kind) {
    case FieldKind::Id:
        // Tag 0 is followed by 32 digest bytes without a length; any other tag by a text with one.
        if (*p++ == Byte(0))
            return p + 32;
        getText(p);
        return p;
    case FieldKind::RequiredText:
    case FieldKind::Text:
    case FieldKind::OptionalText:
        getText(p);
        return p;
    case FieldKind::RequiredInteger:
    case FieldKind::OptionalInteger:
    case FieldKind::RequiredMillis:
    case FieldKind::Millis:
        getVarint(p);
        return p;
    case FieldKind::OptionalReal:
    case FieldKind::Real:
        return p + sizeof(double);
    case FieldKind::Flag:
    case FieldKind::LiveFlag:
        return p;
    case FieldKind::TextList:
    case FieldKind::PersonList: {
        quint64 texts = getVarint(p);
        if (kind == FieldKind::PersonList)
            texts *= 3;
        for (quint64 i = 0; i < texts; ++i)
            getText(p);
        return p;
    }
    }
    return p;
}

// Where the field's value starts, or null when it holds its default.
const Byte *locate(const Byte *record, MediaField field)
{
    const quint64 mask = maskOf(record);
    const int index = int(field);
    if (!(mask & (quint64(1) << index)))
        return nullptr;
    const Byte *p = record + sizeof mask;
    // Fields missing from the mask take up no bytes. With bits 0, 2 and 5 set, field 5 is reached
    // by skipping two values, so fields late in the table cost more to read.
    for (int i = 0; i < index; ++i) {
        if (mask & (quint64(1) << i))
            p = skip(kMediaFields[i].kind, p);
    }
    return p;
}

QString decodeText(const Byte *&p)
{
    return fromUtf8Kept(getText(p));
}

// The reverse of digestOfHex: the byte 0xAF becomes "af". The letters must be lower case to give
// back the text that was packed.
QString hexOf(const Byte *digest)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString id(64, Qt::Uninitialized);
    QChar *out = id.data();
    for (int i = 0; i < 32; ++i) {
        const auto byte = unsigned(digest[i]);
        *out++ = QChar(hex[byte >> 4]);
        *out++ = QChar(hex[byte & 0xF]);
    }
    return id;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case digits are refused on purpose: an id packed from them would be read back in lower
    // case and no longer be the same text.
    return -1;
}

// The 32 bytes of a lower-case hex SHA-256 id, which is what every item
// made from an address carries.
bool digestOfHex(QByteArrayView text, std::array<char, 32> &digest)
{
    if (text.size() != 64)
        return false;
    for (int i = 0; i < 32; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "a" and "f" give 10 * 16 + 15 = 175. When a later pair is refused the array is left
        // partly filled, so it may be used only if the result is true.
        digest[size_t(i)] = char(high * 16 + low);
    }
    return true;
}

// The kind, known when compiling, picks both the return type and the decoding. A field without its
// mask bit gives the default of its kind: an empty text or list, zero, false, or no value for the
// optional kinds.
template <FieldKind K> FieldValue<K> readValue(const Byte *record, MediaField field)
{
    const Byte *p = locate(record, field);
    if constexpr (K == FieldKind::Id) {
        if (!p)
            return QString();
        if (*p++ == Byte(0))
            return hexOf(p);
        return decodeText(p);
    } else if constexpr (K == FieldKind::RequiredText || K == FieldKind::Text) {
        return p ? decodeText(p) : QString();
    } else if constexpr (K == FieldKind::OptionalText) {
        return p ? std::optional<QString>(decodeText(p)) : std::nullopt;
    } else if constexpr (K == FieldKind::RequiredInteger) {
        return p ? unzigzag(getVarint(p)) : 0;
    } else if constexpr (K == FieldKind::OptionalInteger) {
        return p ? std::optional<qint64>(unzigzag(getVarint(p))) : std::nullopt;
    } else if constexpr (K == FieldKind::RequiredMillis || K == FieldKind::Millis) {
        return Micros(p ? unzigzag(getVarint(p)) : 0);
    } else if constexpr (K == FieldKind::OptionalReal || K == FieldKind::Real) {
        double value = 0;
        if (p)
            std::memcpy(&value, p, sizeof value);
        // Only the optional kind tells a missing number from a stored 0; the plain one gives 0 for
        // both.
        if constexpr (K == FieldKind::OptionalReal)
            return p ? std::optional<double>(value) : std::nullopt;
        else
            return value;
    } else if constexpr (K == FieldKind::Flag || K == FieldKind::LiveFlag) {
        // The mask bit is the whole value, so p must not be read here: it points at the next
        // field's bytes, or at the record's end.
        return p != nullptr;
    } else if constexpr (K == FieldKind::TextList) {
        QStringList list;
        if (!p)
            return list;
        const quint64 count = getVarint(p);
        list.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i)
            list.append(decodeText(p));
        return list;
    } else {
        static_assert(K == FieldKind::PersonList);
        QList<MediaPerson> people;
        if (!p)
            return people;
        const quint64 count = getVarint(p);
        people.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i) {
            MediaPerson person;
            // The three texts have no markers of their own; they are told apart by order alone,
            // which has to be that of addPerson.
            person.name = decodeText(p);
            person.role = decodeText(p);
            person.profileUri = decodeText(p);
            people.append(std::move(person));
        }
        return people;
    }
}

// The builder's setter for a value of the record's own type.
template <FieldKind K>
void putValue(MediaRecordBuilder &builder, MediaField field, const FieldValue<K> &value)
{
    if constexpr (K == FieldKind::Id || K == FieldKind::RequiredText || K == FieldKind::Text) {
        builder.setText(field, value);
    } else if constexpr (K == FieldKind::OptionalText) {
        // An empty optional clears the slot instead of storing an empty text, so that "no text"
        // and "an empty text" stay different in the record.
        if (value)
            builder.setText(field, *value);
        else
            builder.reset(field);
    } else if constexpr (K == FieldKind::RequiredInteger) {
        builder.setInteger(field, value);
    } else if constexpr (K == FieldKind::OptionalInteger) {
        if (value)
            builder.setInteger(field, *value);
        else
            builder.reset(field);
    } else if constexpr (K == FieldKind::RequiredMillis || K == FieldKind::Millis) {
        builder.setInteger(field, value.count());
    } else if constexpr (K == FieldKind::OptionalReal) {
        if (value)
            builder.setReal(field, *value);
        else
            builder.reset(field);
    } else if constexpr (K == FieldKind::Real) {
        builder.setReal(field, value);
    } else if constexpr (K == FieldKind::Flag || K == FieldKind::LiveFlag) {
        builder.setFlag(field, value);
    } else if constexpr (K == FieldKind::TextList) {
        // Starting the list drops what the slot held, so a builder used again does not append to
        // the former item's list.
        builder.startList(field);
        for (const QString &text : value)
            builder.addListText(field, text.toUtf8());
    } else {
        static_assert(K == FieldKind::PersonList);
        builder.startList(field);
        for (const MediaPerson &person : value)
            builder.addPerson(
                person.name.toUtf8(), person.role.toUtf8(), person.profileUri.toUtf8());
    }
}

// A missing value leaves the target as it was, so an update made only of these calls can replace a
// field but not empty it.
template <typename T> void assignIfGiven(T &target, const std::optional<T> &value)
{
    if (value)
        target = *value;
}
// Chosen for targets that are themselves optional, where the overload above cannot match because
// its two arguments would need different types.
template <typename T> void assignIfGiven(std::optional<T> &target, const std::optional<T> &value)
{
    if (value)
        target = value;
}

// Turns the rank of each field around into a list of field indexes: if field 4 has rank 0,
// order[0] is 4. The ranks must be 0 to kMediaFieldCount - 1, each used once; a gap would leave
// its place at 0 and so name field 0.
constexpr std::array<int, kMediaFieldCount> jsonOrder()
{
    std::array<int, kMediaFieldCount> order{};
    for (int i = 0; i < kMediaFieldCount; ++i)
        order[size_t(kMediaFields[i].rank)] = i;
    return order;
}

// Reads one member of a stored object into the builder, by the field's kind.
void readMember(MediaRecordBuilder &builder, const Json &object, int index)
{
    const MediaField field = MediaField(index);
    const char *key = kMediaFields[index].key;
    switch (kMediaFields[index].kind) {
    case FieldKind::Id:
    case FieldKind::RequiredText: {
        const Json *value = json::member(object, key);
        // These kinds have no fallback: an absent member or one that is not a string rejects the
        // whole item, with the key as the error's text.
        if (!value || !value->is_string())
            throw RecordFormatError(QString::fromUtf8(key));
        const std::string &text = value->get_ref<const std::string &>();
        builder.setText(field, QByteArrayView(text.data(), qsizetype(text.size())));
        return;
    }
    case FieldKind::Text:
    case FieldKind::OptionalText: {
        const Json *value = json::member(object, key);
        if (!value)
            return;
        // An optional member may be absent, but a present one of the wrong type still rejects the
        // item.
        if (!value->is_string())
            throw RecordFormatError(QString::fromUtf8(key));
        const std::string &text = value->get_ref<const std::string &>();
        builder.setText(field, QByteArrayView(text.data(), qsizetype(text.size())));
        return;
    }
    case FieldKind::RequiredInteger:
        builder.setInteger(field, json::requiredInteger(object, key));
        return;
    case FieldKind::OptionalInteger:
        if (const std::optional<qint64> value = json::optionalInteger(object, key))
            builder.setInteger(field, *value);
        return;
    case FieldKind::RequiredMillis:
        builder.setInteger(field, json::requiredMillis(object, key).count());
        return;
    case FieldKind::Millis:
        builder.setInteger(field, json::optionalMillis(object, key).value_or(Micros(0)).count());
        return;
    case FieldKind::OptionalReal:
    case FieldKind::Real:
        if (const std::optional<double> value = json::optionalNumber(object, key))
            builder.setReal(field, *value);
        return;
    case FieldKind::Flag:
    case FieldKind::LiveFlag:
        builder.setFlag(field, json::optionalBool(object, key).value_or(false));
        return;
    case FieldKind::TextList:
    case FieldKind::PersonList: {
        const Json *list = json::member(object, key);
        if (!list)
            return;
        if (!list->is_array())
            throw RecordFormatError(QString::fromUtf8(key));
        // The slot counts as set only once an entry is added, so an empty array ends up the same
        // as no array.
        builder.startList(field);
        for (const Json &entry : *list) {
            if (kMediaFields[index].kind == FieldKind::TextList) {
                // Entries that are not strings are passed over rather than rejecting the item.
                if (entry.is_string()) {
                    const std::string &text = entry.get_ref<const std::string &>();
                    builder.addListText(field, QByteArrayView(text.data(), qsizetype(text.size())));
                }
            } else if (entry.is_object()) {
                const MediaPerson person = MediaPerson::fromJson(entry);
                // People without a name are dropped, whatever role or picture they have.
                if (!person.name.isEmpty())
                    builder.addPerson(
                        person.name.toUtf8(), person.role.toUtf8(), person.profileUri.toUtf8());
            }
        }
        return;
    }
    }
}

std::shared_ptr<std::byte[]> allocateBlock(size_t bytes)
{
#ifdef Q_OS_LINUX
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    // Only a block of exactly the huge page size takes this path, aligned to that size so that one
    // huge page can cover it. The advice is a hint, so its result is ignored; if the allocation
    // fails, the ordinary one below is tried.
    if (bytes == kHugePage) {
        if (void *memory = std::aligned_alloc(kHugePage, kHugePage)) {
            madvise(memory, kHugePage, MADV_HUGEPAGE);
            // Memory from aligned_alloc has to go back through free, not delete[], hence the
            // explicit deleter.
            return std::shared_ptr<std::byte[]>(static_cast<std::byte *>(memory), std::free);
        }
    }
#endif
    return std::shared_ptr<std::byte[]>(new std::byte[bytes]);
}

} // namespace

// ---------------------------------------------------------------------------

std::shared_ptr<const std::byte> MediaRecordBlocks::placeAlone(const std::string &record)
{
    std::shared_ptr<std::byte[]> own(new std::byte[record.size()]);
    std::memcpy(own.get(), record.data(), record.size());
    // Points at the first byte but shares ownership of the array, which gives it the same type as
    // a pointer into a block.
    return std::shared_ptr<const std::byte>(own, own.get());
}

std::shared_ptr<const std::byte> MediaRecordBlocks::place(const std::string &record)
{
    constexpr size_t kFirstBlockBytes = 64 * 1024;
    constexpr size_t kLargestBlockBytes = 2 * 1024 * 1024;
    const size_t size = record.size();
    // Records above 16 KiB get their own memory. This bounds the waste when a block is given up,
    // since its unused tail is then under 16 KiB, and it guarantees that the rest fit even the
    // first 64 KiB block.
    if (size > kFirstBlockBytes / 4)
        return placeAlone(record);
    if (!m_block || m_capacity - m_used < size) {
        // Blocks double up to 2 MiB: a short list stays small, a long one
        // gets few blocks, which the kernel may back with huge pages (fresh
        // small pages cost more to fault in than the records cost to write).
        m_capacity = m_block ? std::min(m_capacity * 2, kLargestBlockBytes) : kFirstBlockBytes;
        // Replacing the pointer does not free the former block while records still point into it.
        // Sizes run 64, 128, 256, 512, 1024 and 2048 KiB, so the sixth block is the first of the
        // largest size.
        m_block = allocateBlock(m_capacity);
        m_used = 0;
    }
    // No padding is put between records, which is why the readers copy the mask and the reals out
    // byte by byte.
    std::byte *at = m_block.get() + m_used;
    std::memcpy(at, record.data(), size);
    m_used += size;
    // Each record shares ownership of its block, so a single surviving record keeps the whole
    // block in memory.
    return std::shared_ptr<const std::byte>(m_block, at);
}

// Needed between items when one builder makes several: build() leaves the slots as they are, so a
// field that the next item does not set would carry over.
void MediaRecordBuilder::clear()
{
    for (Slot &s : m_slots) {
        s.set = false;
        s.digest = false;
        s.count = 0;
        s.integer = 0;
        s.real = 0;
        s.bytes.clear();
    }
}

void MediaRecordBuilder::reset(MediaField field)
{
    Slot &s = slot(field);
    s.set = false;
    s.digest = false;
    s.count = 0;
    s.integer = 0;
    s.real = 0;
    s.bytes.clear();
}

// An empty text counts as set only for the optional kind; for the others it is the default and
// gets no mask bit. Resetting the digest mark matters when an id follows one given through
// setDigest.
void MediaRecordBuilder::setText(MediaField field, QByteArrayView utf8)
{
    Slot &s = slot(field);
    s.digest = false;
    s.bytes.assign(utf8.data(), size_t(utf8.size()));
    s.set = kind(field) == FieldKind::OptionalText || !utf8.isEmpty();
}

void MediaRecordBuilder::setText(MediaField field, const QString &text)
{
    // The converted bytes live until the call returns, and the called overload copies them.
    setText(field, QByteArrayView(text.toUtf8()));
}

// Takes the 32 raw bytes, not their hex text. The length has to be exactly 32, because the record
// stores none and the readers step over that many.
void MediaRecordBuilder::setDigest(QByteArrayView digest)
{
    Slot &s = slot(MediaField::id);
    s.bytes.assign(digest.data(), size_t(digest.size()));
    s.digest = true;
    s.set = true;
}

// Zero is kept as a value for the optional kind and treated as the default for the others, which
// then take no room in the record. setReal follows the same rule.
void MediaRecordBuilder::setInteger(MediaField field, qint64 value)
{
    Slot &s = slot(field);
    s.integer = value;
    s.set = kind(field) == FieldKind::OptionalInteger || value != 0;
}

void MediaRecordBuilder::setReal(MediaField field, double value)
{
    Slot &s = slot(field);
    s.real = value;
    s.set = kind(field) == FieldKind::OptionalReal || value != 0;
}

void MediaRecordBuilder::setFlag(MediaField field, bool value)
{
    Slot &s = slot(field);
    s.integer = value;
    s.set = value;
}

void MediaRecordBuilder::startList(MediaField field)
{
    reset(field);
}

// Entries are encoded into the slot straight away; only their count waits for build(), which
// writes it in front of them.
void MediaRecordBuilder::addListText(MediaField field, QByteArrayView utf8)
{
    Slot &s = slot(field);
    putText(s.bytes, utf8);
    ++s.count;
    s.set = true;
}

// Writes all three texts even when they are empty, since readers count on three per person.
void MediaRecordBuilder::addPerson(
    QByteArrayView name, QByteArrayView role, QByteArrayView profileUri)
{
    Slot &s = slot(MediaField::cast);
    putText(s.bytes, name);
    putText(s.bytes, role);
    putText(s.bytes, profileUri);
    ++s.count;
    s.set = true;
}

// Gives the slot's raw bytes, valid until the slot changes. For an id they are the 32 digest bytes
// after setDigest, and also after build() has packed a hex id.
QByteArrayView MediaRecordBuilder::text(MediaField field) const
{
    const Slot &s = m_slots[size_t(field)];
    return QByteArrayView(s.bytes.data(), qsizetype(s.bytes.size()));
}

void MediaRecordBuilder::setFields(const MediaContentFields &fields)
{
// Expands to one putValue for each field of the table. As putValue also clears slots whose value
// is absent or a default, nothing from an earlier item remains and no clear() is needed before.
#define VEXA_FIELD_PUT(kind, name, key, rank, option, use)                                         \
    putValue<FieldKind::kind>(*this, MediaField::name, fields.name);
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_PUT)
#undef VEXA_FIELD_PUT
}

MediaContent MediaRecordBuilder::build(MediaRecordBlocks *blocks)
{
    m_out.clear();
    quint64 mask = 0;
    // Holds the place of the mask, whose bits are known only after the loop; it is filled in at
    // the end.
    m_out.append(sizeof mask, '\0');
    for (int i = 0; i < kMediaFieldCount; ++i) {
        Slot &s = m_slots[size_t(i)];
        if (!s.set)
            continue;
        const FieldKind kind = kMediaFields[i].kind;
        if (kind == FieldKind::Id) {
            // A text that spells a digest is held as the digest, so that equal
            // ids always have equal bytes.
            std::array<char, 32> digest{};
            // The packed form takes 1 + 32 = 33 bytes, where the text would take 1 + 1 + 64 = 66.
            if (!s.digest
                && digestOfHex(QByteArrayView(s.bytes.data(), qsizetype(s.bytes.size())), digest)) {
                s.bytes.assign(digest.data(), digest.size());
                s.digest = true;
            }
            m_out.push_back(s.digest ? '\0' : '\1');
            if (s.digest)
                m_out.append(s.bytes);
            else
                putText(m_out, QByteArrayView(s.bytes.data(), qsizetype(s.bytes.size())));
        } else {
            switch (kind) {
            case FieldKind::RequiredText:
            case FieldKind::Text:
            case FieldKind::OptionalText:
                putText(m_out, QByteArrayView(s.bytes.data(), qsizetype(s.bytes.size())));
                break;
            case FieldKind::RequiredInteger:
            case FieldKind::OptionalInteger:
            case FieldKind::RequiredMillis:
            case FieldKind::Millis:
                putVarint(m_out, zigzag(s.integer));
                break;
            case FieldKind::OptionalReal:
            case FieldKind::Real:
                // Written as the machine holds it, the way readValue copies it back; a record is
                // meant for this process, and storage goes through JSON.
                m_out.append(reinterpret_cast<const char *>(&s.real), sizeof s.real);
                break;
            case FieldKind::TextList:
            case FieldKind::PersonList:
                putVarint(m_out, s.count);
                m_out.append(s.bytes);
                break;
            case FieldKind::Id:
            // A flag adds no bytes; the mask bit set below is all that is kept of it.
            case FieldKind::Flag:
            case FieldKind::LiveFlag:
                break;
            }
        }
        mask |= quint64(1) << i;
    }
    std::memcpy(m_out.data(), &mask, sizeof mask);
    return MediaContent(blocks ? blocks->place(m_out) : MediaRecordBlocks::placeAlone(m_out));
}

// ---------------------------------------------------------------------------

Json MediaPerson::toJson() const
{
    Json object = Json::object();
    // The name is always written, the other two only when they hold something; fromJson reads
    // missing ones back as empty.
    object["name"] = toStd(name);
    if (!role.isEmpty())
        object["role"] = toStd(role);
    if (!profileUri.isEmpty())
        object["profileUri"] = toStd(profileUri);
    return object;
}

MediaPerson MediaPerson::fromJson(const Json &object)
{
    json::requireObject(object, "person");
    return MediaPerson{ json::optionalString(object, "name").value_or(QString()),
        json::optionalString(object, "role").value_or(QString()),
        json::optionalString(object, "profileUri").value_or(QString()) };
}

MediaContent::MediaContent(std::shared_ptr<const std::byte> record)
    : m_record(std::move(record))
{
}

MediaContent::MediaContent(const MediaContentFields &fields)
{
    MediaRecordBuilder builder;
    builder.setFields(fields);
    *this = builder.build();
}

// Defines one getter per field. Each call walks the record and decodes again, so a caller that
// needs a value several times does better to keep it.
#define VEXA_FIELD_GETTER(kind, name, key, rank, option, use)                                      \
    FieldValue<FieldKind::kind> MediaContent::name() const                                         \
    {                                                                                              \
        return readValue<FieldKind::kind>(m_record.get(), MediaField::name);                       \
    }
VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_GETTER)
#undef VEXA_FIELD_GETTER

QByteArrayView MediaContent::idDigest() const
{
    const Byte *p = locate(m_record.get(), MediaField::id);
    // An id held as text, or none at all, gives an empty view. Otherwise the view points into the
    // record and must not outlive it.
    if (!p || *p != Byte(0))
        return QByteArrayView();
    return QByteArrayView(reinterpret_cast<const char *>(p + 1), 32);
}

MediaContentFields MediaContent::fields() const
{
    MediaContentFields f;
#define VEXA_FIELD_GET(kind, name, key, rank, option, use) f.name = name();
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_GET)
#undef VEXA_FIELD_GET
    return f;
}

MediaContent MediaContent::fromJson(const Json &object)
{
    json::requireObject(object, "item");
    MediaRecordBuilder builder;
    // Goes by the table, not by the object, so members with unknown keys are ignored and their
    // order does not matter.
    for (int i = 0; i < kMediaFieldCount; ++i)
        readMember(builder, object, i);
    return builder.build();
}

Json MediaContent::toJson() const
{
    // Worked out when compiling. Members are added by rank, which lets the stored order differ
    // from the order of the packed fields.
    static constexpr std::array<int, kMediaFieldCount> order = jsonOrder();
    const Byte *record = m_record.get();
    Json o = Json::object();
    for (const int index : order) {
        const MediaField field = MediaField(index);
        const char *key = kMediaFields[index].key;
        const Byte *p = locate(record, field);
        switch (kMediaFields[index].kind) {
        case FieldKind::Id:
            o[key] = toStd(readValue<FieldKind::Id>(record, field));
            break;
        case FieldKind::RequiredText:
            // A required text left out of the record because it was empty is still written, as "".
            o[key] = p ? stdOf(getText(p)) : std::string();
            break;
        case FieldKind::Text:
        case FieldKind::OptionalText:
            if (p)
                o[key] = stdOf(getText(p));
            break;
        case FieldKind::RequiredInteger:
            o[key] = readValue<FieldKind::RequiredInteger>(record, field);
            break;
        case FieldKind::OptionalInteger:
            if (p)
                o[key] = unzigzag(getVarint(p));
            break;
        case FieldKind::RequiredMillis:
            // Truncated toward zero, as the stored format has always done.
            o[key] = qint64(readValue<FieldKind::RequiredMillis>(record, field).count() / 1000);
            break;
        case FieldKind::Millis: {
            const Micros span = readValue<FieldKind::Millis>(record, field);
            // Zero and negative spans get no member. A small positive one does: a count of 500 is
            // written as 0.
            if (span.count() > 0)
                o[key] = qint64(span.count() / 1000);
            break;
        }
        case FieldKind::OptionalReal:
            if (p)
                o[key] = *readValue<FieldKind::OptionalReal>(record, field);
            break;
        case FieldKind::Real: {
            const double value = readValue<FieldKind::Real>(record, field);
            if (value > 0)
                o[key] = value;
            break;
        }
        case FieldKind::Flag:
            o[key] = p != nullptr;
            break;
        case FieldKind::LiveFlag:
            // Writes the inferred answer, not the stored flag, so the two can differ for the same
            // item.
            o[key] = isLive();
            break;
        case FieldKind::TextList:
            if (p) {
                Json list = Json::array();
                for (const QString &text : readValue<FieldKind::TextList>(record, field))
                    list.push_back(toStd(text));
                o[key] = std::move(list);
            }
            break;
        case FieldKind::PersonList:
            if (p) {
                Json list = Json::array();
                for (const MediaPerson &person : readValue<FieldKind::PersonList>(record, field))
                    list.push_back(person.toJson());
                o[key] = std::move(list);
            }
            break;
        }
    }
    return o;
}

MediaContent MediaContent::withMetadata(const MetadataUpdate &u) const
{
    MediaContentFields f = fields();
// The field's use in the table decides whether a line is produced, so only metadata fields are
// touched, and only where the update has a value.
#define VEXA_FIELD_UPDATE(kind, name, key, rank, option, use)                                      \
    VEXA_MEDIA_FIELD_IF_METADATA_##use(assignIfGiven(f.name, u.name);)
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_UPDATE)
#undef VEXA_FIELD_UPDATE
    if (u.clearTmdb) {
        // Runs after the assignments above, so clearing wins over an id or trailer key in the same
        // update.
        f.tmdbId.reset();
        f.youtubeTrailerKey.clear();
        // Assigned outright, unlike above: an update without a year or rating removes the old one.
        f.releaseYear = u.releaseYear;
        f.rating = u.rating;
        // The old backdrop goes only if its address contains the TMDB image host and the update
        // brought no new one; a picture from elsewhere stays.
        if (!u.backdropUri && f.backdropUri.contains(QStringView(kTmdbImageHost)))
            f.backdropUri.clear();
    }
    return MediaContent(f);
}

MediaContent MediaContent::withSourceId(std::optional<QString> sourceId) const
{
    // With nothing to change, the copy is returned without unpacking and encoding every field
    // again.
    if (this->sourceId() == sourceId)
        return *this;
    MediaContentFields f = fields();
    f.sourceId = std::move(sourceId);
    return MediaContent(f);
}

CatalogMetadata MediaContent::metadata() const
{
    // The input holds references to these texts, so the locals keep them alive during the call.
    // The subtitle serves as the group.
    const QString title = this->title();
    const QString group = subtitle();
    const QString address = uri();
    const std::optional<QString> type = mediaType();
    const std::optional<QString> series = seriesTitle();
    return CatalogMetadata::infer({ .title = title,
        .group = group,
        .uri = address,
        .storedIsLive = storedIsLive(),
        .mediaType = type,
        .seriesTitle = series,
        .seasonNumber = seasonNumber(),
        .episodeNumber = episodeNumber() });
}

bool MediaContent::isLive() const
{
    // Runs the whole inference on each call, decoding several texts, so it costs far more than
    // reading a flag.
    return metadata().kind == MediaKind::Live;
}

bool MediaContent::operator==(const MediaContent &other) const
{
    // The stored flag is compared separately because the JSON carries the inferred one. Times are
    // compared as written there: counts of 1500 and 1999 both become 1 and are equal. Both items
    // are converted in full, which is slow over long lists.
    return toJson() == other.toJson() && storedIsLive() == other.storedIsLive();
}

} // namespace vexa
