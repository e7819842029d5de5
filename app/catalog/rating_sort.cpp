/*
 * Ranks two optional ratings for the header's sort, with usable values ahead of missing or
 * out-of-range ones.
 */
#include "catalog/rating_sort.h"

#include <cmath>

namespace vexa {

bool validRating(std::optional<double> value)
{
    return value && std::isfinite(*value) && *value > 0 && *value <= 10;
}

int compareRatings(std::optional<double> a, std::optional<double> b, RatingSort sort)
{
    if (sort == RatingSort::Source)
        return 0;
    const bool aValid = validRating(a);
    const bool bValid = validRating(b);
    if (aValid != bValid)
        return aValid ? -1 : 1;
    if (!aValid)
        return 0;
    // Swapping the operands reverses the order: under Highest, 9 against 7 compares 7 with 9 and
    // answers -1.
    const double first = sort == RatingSort::Highest ? *b : *a;
    const double second = sort == RatingSort::Highest ? *a : *b;
    return first < second ? -1 : first > second ? 1 : 0;
}

} // namespace vexa
