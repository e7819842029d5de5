#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace vexa::metadata_text {

// A year 19xx or 20xx standing as a word of its own. Word edges follow
// Unicode letters, so a year glued to a Turkish letter (ı, ş, ğ) is no year.
const QRegularExpression &yearPattern();
std::optional<qint64> firstYear(const QString &text);
// Whole words from a list, case-insensitive, with Unicode word edges.
QRegularExpression wholeWords(const QStringList &words);

} // namespace vexa::metadata_text
