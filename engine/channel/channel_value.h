#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexa::channel {

class Value;
class Reader;

using List = std::vector<Value>;

// A map keeps its entries in insertion order; keys are unique strings.
// Members that touch the entries are defined below Value, which they need
// complete.
class Map
{
public:
    using Entry = std::pair<std::string, Value>;

    Map() = default;
    Map(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key, else appends the entry.
    void set(std::string key, Value value);
    // Null when the key is absent.
    const Value *find(std::string_view key) const;

    std::size_t size() const;
    bool empty() const;
    const std::vector<Entry> &entries() const { return m_entries; }

    friend bool operator==(const Map &, const Map &);

private:
    friend class Reader;
    // For a decoder that has already refused repeated keys.
    explicit Map(std::vector<Entry> uniqueEntries);

    std::vector<Entry> m_entries;
};

// One value that crosses a channel: null, bool, 64-bit integer, double,
// UTF-8 string, list or string-keyed map.
class Value
{
public:
    using Storage
        = std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map>;

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_storage(value)
    {
    }
    Value(int value)
        : m_storage(std::int64_t{ value })
    {
    }
    Value(std::int64_t value)
        : m_storage(value)
    {
    }
    Value(double value)
        : m_storage(value)
    {
    }
    Value(const char *value)
        : m_storage(std::string(value))
    {
    }
    Value(std::string_view value)
        : m_storage(std::string(value))
    {
    }
    Value(std::string value)
        : m_storage(std::move(value))
    {
    }
    Value(List value)
        : m_storage(std::move(value))
    {
    }
    Value(Map value)
        : m_storage(std::move(value))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_storage); }
    // Null when the value holds another type.
    template <typename T> const T *get() const { return std::get_if<T>(&m_storage); }

    const Storage &storage() const { return m_storage; }

    friend bool operator==(const Value &, const Value &) = default;

private:
    Storage m_storage;
};

inline std::size_t Map::size() const
{
    return m_entries.size();
}

inline bool Map::empty() const
{
    return m_entries.empty();
}

inline bool operator==(const Map &a, const Map &b)
{
    return a.m_entries == b.m_entries;
}

} // namespace vexa::channel
