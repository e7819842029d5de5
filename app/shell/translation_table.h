#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

namespace vexa {

// Exact Turkish interface text to its English, German, French and Spanish
// forms, in that column order.
using TranslationRow = std::array<QString, 4>;
const QHash<QString, TranslationRow> &translationTable();
// The Turkish keys in table order.
const QStringList &translationKeys();
// English genre name to its Turkish form.
const QHash<QString, QString> &genreNames();

} // namespace vexa
