#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexa::channel {

class Value;

using List = std::vector<Value>;

// A map keeps its entries in insertion order; keys are unique strings.
class Map
{
public:
    Map() = default;
    Map(std::initializer_list<std::pair<std::string, Value>> entries);

    // Replaces the value of an existing key, else appends the entry.
    void set(std::string key, Value value);
    // Null when the key is absent.
    const Value *find(std::string_view key) const;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<std::pair<std::string, Value>> &entries() const { return m_entries; }

    friend bool operator==(const Map &, const Map &) = default;

private:
    std::vector<std::pair<std::string, Value>> m_entries;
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

} // namespace vexa::channel
