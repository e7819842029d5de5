/*
 * Builds the patterns that find years and listed words in a text, and reads the first year as a
 * number.
 */
#include "online/metadata_text.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace vexa::metadata_text {

const QRegularExpression &yearPattern()
{
    static const QRegularExpression pattern(
        u"\\b(?:19|20)[0-9]{2}\\b"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<qint64> firstYear(const QString &text)
{
    // The leftmost match wins: "1984 (2017)" gives 1984. "20190" gives none, as no word edge
    // follows its fourth digit.
    const QRegularExpressionMatch match = yearPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured().toLongLong();
}

QRegularExpression wholeWords(const QStringList &words)
{
    QStringList escaped;
    for (const QString &word : words)
        escaped.append(QRegularExpression::escape(word));
    // The group puts both word edges around each alternative; without it they would bind to the
    // first and last word alone.
    return QRegularExpression(u"\\b(?:"_s + escaped.join(u'|') + u")\\b"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace vexa::metadata_text
