#pragma once

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vexa {

// The order of a rating sort; the enumeration order is part of the menu.
enum class RatingSort { Source, Highest, Lowest };

// A finite rating above 0 and at most 10.
bool validRating(std::optional<double> value);

// Below, equal to or above 0. Valid ratings come before invalid ones in
// both directions; two invalid ones are equal.
int compareRatings(std::optional<double> a, std::optional<double> b, RatingSort sort);

// A new list of the same items by rating; equal ratings, and every item
// without a valid one (which go last), keep their given order. Source
// answers the given list itself.
template <typename T, typename RatingOf>
QList<T> sortByRating(const QList<T> &items, RatingOf rating, RatingSort sort)
{
    if (sort == RatingSort::Source)
        return items;
    std::vector<std::pair<std::optional<double>, qsizetype>> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(std::optional<double>(rating(items[i])), i);
    std::sort(keyed.begin(), keyed.end(), [sort](const auto &a, const auto &b) {
        const int order = compareRatings(a.first, b.first, sort);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto &[value, position] : keyed)
        sorted.append(items[position]);
    return sorted;
}

} // namespace vexa
