/*
 * Numbers distinct texts through a hash table with linear probing, while their characters lie in
 * one shared buffer. intern() and find() share the probe in slotOf(); text() needs only the buffer
 * and the starts. After freeze(), find() answers none, and intern() must not be called, because it
 * takes new numbers from the emptied m_hash.
 */
#include "core/interned_texts.h"

#include <QHash>

namespace vexa {
namespace {

constexpr char16_t kGap = u' ';

quint32 hashText(QStringView text)
{
    return quint32(qHash(text, size_t(0)));
}

} // namespace

InternedTexts::InternedTexts()
    : m_start{ 0 }
{
}

QStringView InternedTexts::text(quint32 id) const
{
    // The id must be below size(). After "ab" and "c" the starts are 0, 3 and 5, so text 0 has 3 -
    // 0 - 1 = 2 characters, without its blank.
    const quint32 start = m_start[id];
    return QStringView(m_buffer.data() + start, qsizetype(m_start[id + 1] - start - 1));
}

void InternedTexts::grow()
{
    // The capacity stays a power of two, so that the mask can replace a modulo.
    const size_t capacity = m_slots.empty() ? 1024 : m_slots.size() * 2;
    m_slots.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (quint32 id = 0; id < m_hash.size(); ++id) {
        size_t slot = m_hash[id] & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = id + 1;
    }
}

// The slot holding the text, or the empty slot where it would go.
std::optional<size_t> InternedTexts::slotOf(QStringView text, quint32 hash) const
{
    if (m_slots.empty())
        return std::nullopt;
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    // A zero slot ends the probe; one exists because intern() keeps the table at most half full.
    while (const quint32 stored = m_slots[slot]) {
        if (m_hash[stored - 1] == hash && this->text(stored - 1) == text)
            return slot;
        slot = (slot + 1) & mask;
    }
    return slot;
}

quint32 InternedTexts::intern(QStringView text)
{
    // Growing comes before the probe, as it moves every slot. With 1024 slots the 513th text
    // triggers it: 513 * 2 = 1026.
    if ((m_hash.size() + 1) * 2 > m_slots.size())
        grow();
    const quint32 hash = hashText(text);
    const size_t slot = *slotOf(text, hash);
    if (m_slots[slot] != 0)
        return m_slots[slot] - 1;
    const auto id = quint32(m_hash.size());
    const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
    m_buffer.insert(m_buffer.end(), chars, chars + text.size());
    m_buffer.push_back(kGap);
    m_start.push_back(quint32(m_buffer.size()));
    m_hash.push_back(hash);
    m_slots[slot] = id + 1;
    return id;
}

std::optional<quint32> InternedTexts::find(QStringView text) const
{
    const std::optional<size_t> slot = slotOf(text, hashText(text));
    if (!slot || m_slots[*slot] == 0)
        return std::nullopt;
    return m_slots[*slot] - 1;
}

void InternedTexts::freeze()
{
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<quint32>().swap(m_slots);
    std::vector<quint32>().swap(m_hash);
    m_buffer.shrink_to_fit();
    m_start.shrink_to_fit();
}

qsizetype InternedTexts::memoryUse() const
{
    return qsizetype(m_buffer.capacity() * sizeof(char16_t)
        + (m_start.capacity() + m_hash.capacity() + m_slots.capacity()) * sizeof(quint32));
}

} // namespace vexa
