/*
 * Files programmes under their lower-cased channel id and answers lookups from those lists, which
 * the constructor sorts by start once and later calls only read. The now-and-next search depends
 * on that order, since it walks a list from the front and stops at the first programme still to
 * come. The time parser stands apart from the class and turns guide timestamps into UTC.
 */
#include "guide/epg_guide.h"

#include <QDate>

#include <algorithm>

namespace vexa {

EpgGuide::EpgGuide(QList<EpgProgramme> programmes)
{
    for (EpgProgramme &programme : programmes) {
        // Taken before the move below, which may leave `programme.channel` empty; the stored
        // programme itself keeps its capitals.
        const QString key = programme.channel.toLower();
        m_programmes[key].append(std::move(programme));
    }
    for (auto it = m_programmes.begin(); it != m_programmes.end(); ++it) {
        // Stable, so programmes with equal starts keep the order they were given in, and at()
        // takes the later of them as current.
        std::stable_sort(it->begin(), it->end(),
            [](const EpgProgramme &a, const EpgProgramme &b) { return a.start < b.start; });
    }
}

qsizetype EpgGuide::programmeCount() const
{
    qsizetype count = 0;
    for (const auto &list : m_programmes)
        count += list.size();
    return count;
}

QList<EpgProgramme> EpgGuide::programmesFor(const QString &channel) const
{
    return m_programmes.value(channel.toLower());
}

EpgNowNext EpgGuide::at(const QString &channel, const QDateTime &moment) const
{
    EpgNowNext result;
    const auto it = m_programmes.constFind(channel.toLower());
    if (it == m_programmes.constEnd())
        return result;
    for (const EpgProgramme &programme : *it) {
        // A programme starting exactly at `moment` has begun and is not the next one. In a gap
        // between programmes `next` is set while `current` stays empty.
        if (programme.start > moment) {
            result.next = programme;
            return result;
        }
        // A later match overwrites an earlier one: with 20:00–21:00 and 20:30–20:45, 20:40 gives
        // the second and 20:50 the first. A programme stopping exactly at `moment` is over.
        if (programme.stop > moment)
            result.current = programme;
    }
    return result;
}

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
}

// The caller must make sure that `from + count` lies within the text. `value` is written only when
// all the characters are digits.
bool readDigits(QStringView text, qsizetype from, qsizetype count, int *value)
{
    int result = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
    }
    *value = result;
    return true;
}

qsizetype countDigits(QStringView text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
        ++i;
    return i - from;
}

} // namespace

std::optional<QDateTime> parseXmltvTime(QStringView text)
{
    text = text.trimmed();
    // Twelve or fourteen leading digits, then nothing or an offset.
    const qsizetype digits = countDigits(text, 0);
    if (digits != 12 && digits != 14)
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    readDigits(text, 0, 4, &year);
    readDigits(text, 4, 2, &month);
    readDigits(text, 6, 2, &day);
    readDigits(text, 8, 2, &hour);
    readDigits(text, 10, 2, &minute);
    if (digits == 14)
        readDigits(text, 12, 2, &second);

    qsizetype pos = digits;
    int offsetMinutes = 0;
    if (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (pos >= text.size() || (text[pos] != u'+' && text[pos] != u'-'))
            return std::nullopt;
        const int sign = text[pos] == u'+' ? 1 : -1;
        ++pos;
        int offsetHours = 0, offsetMins = 0;
        // Exactly four characters must remain, which keeps both reads in bounds and rejects
        // "+03:00" or trailing text.
        if (text.size() - pos != 4 || !readDigits(text, pos, 2, &offsetHours)
            || !readDigits(text, pos + 2, 2, &offsetMins))
            return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }

    // Month 13 is January of the next year, day 32 the first of the next
    // month, and so on, as calendar arithmetic rolls over.
    const int monthIndex = month - 1;
    // Negative months need their own branch because integer division rounds toward zero. Month 0
    // has index -1 and carry -1, giving December of the previous year; month 13 has index 12 and
    // carry 1, giving January of the next.
    const int yearCarry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const QDate firstOfMonth(year + yearCarry, monthIndex - yearCarry * 12 + 1, 1);
    const QDate date = firstOfMonth.addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    // The offset is subtracted to reach UTC: 20:00 +0300 is 72000 - 10800 = 61200 seconds, or
    // 17:00. Hour 25 simply runs into the next day.
    const qint64 seconds
        = qint64(hour) * 3600 + qint64(minute) * 60 + second - qint64(offsetMinutes) * 60;
    return QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(seconds);
}

} // namespace vexa
