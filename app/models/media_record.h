#pragma once

// The compact form behind MediaContent, for the code that makes items in
// bulk (the playlist parser, the stored-row reader): a builder with one slot
// per field and blocks of memory that the records share.

#include "models/media_content.h"

#include <QByteArrayView>

#include <array>
#include <memory>
#include <string>

namespace vexa {

// Places records back to back in blocks of 64 KiB; a block lives as long as
// any item in it. One per thread of work.
class MediaRecordBlocks
{
public:
    std::shared_ptr<const std::byte> place(const std::string &record);
    // An allocation of the record's own size, for items made one at a time.
    static std::shared_ptr<const std::byte> placeAlone(const std::string &record);

private:
    std::shared_ptr<std::byte[]> m_block;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

// Collects one item's fields in any order; unset fields keep their defaults.
// Texts are UTF-8. Reused between items, it allocates nothing once warm.
class MediaRecordBuilder
{
public:
    void clear();
    void reset(MediaField field);
    FieldKind kind(MediaField field) const { return kMediaFields[int(field)].kind; }

    // For the text kinds (and an id given as text).
    void setText(MediaField field, QByteArrayView utf8);
    void setText(MediaField field, const QString &text);
    void setDigest(QByteArrayView digest); // the id's 32 bytes
    // For the integer kinds; the millisecond kinds take microseconds.
    void setInteger(MediaField field, qint64 value);
    void setReal(MediaField field, double value);
    void setFlag(MediaField field, bool value);
    // A list given anew (empty), then its entries.
    void startList(MediaField field);
    void addListText(MediaField field, QByteArrayView utf8);
    void addPerson(QByteArrayView name, QByteArrayView role, QByteArrayView profileUri);

    bool isSet(MediaField field) const { return m_slots[size_t(field)].set; }
    QByteArrayView text(MediaField field) const;
    bool flag(MediaField field) const { return m_slots[size_t(field)].integer != 0; }

    void setFields(const MediaContentFields &fields);
    // Without blocks the record gets an allocation of its own.
    MediaContent build(MediaRecordBlocks *blocks = nullptr);

private:
    struct Slot
    {
        bool set = false;
        bool digest = false;
        quint32 count = 0; // list entries
        qint64 integer = 0;
        double real = 0;
        std::string bytes; // a text, the digest, or the encoded list entries
    };
    Slot &slot(MediaField field) { return m_slots[size_t(field)]; }

    std::array<Slot, kMediaFieldCount> m_slots;
    std::string m_out;
};

} // namespace vexa
