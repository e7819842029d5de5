/*
 * Stores a map as a plain vector searched from the front, which keeps insertion order at the cost
 * of a linear scan per lookup or set.
 */
#include "channel_value.h"

namespace vexa::channel {

Map::Map(std::initializer_list<Entry> entries)
{
    // A repeated key keeps its first position and takes the last value.
    for (const auto &[key, value] : entries)
        set(key, value);
}

Map::Map(std::vector<Entry> uniqueEntries)
    : m_entries(std::move(uniqueEntries))
{
}

void Map::set(std::string key, Value value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

const Value *Map::find(std::string_view key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

} // namespace vexa::channel
