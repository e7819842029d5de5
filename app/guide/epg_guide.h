#pragma once

#include "core/format_error.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vexa {

// A failure of the guide service that is the guide's own fault (an address,
// a redirect, a status, a size or the document itself); the home shows its
// message. Transfer failures are other AppErrors.
class EpgFormatError : public FormatError
{
public:
    using FormatError::FormatError;
};

// One programme of a guide.
struct EpgProgramme
{
    QString channel; // the guide's channel id, capitals kept
    QString title; // trimmed, never empty
    QString description; // trimmed, may be empty
    QDateTime start; // UTC
    QDateTime stop; // UTC, always later than start

    bool operator==(const EpgProgramme &) const = default;
};

// The programme running at a moment and the one after it.
struct EpgNowNext
{
    std::optional<EpgProgramme> current;
    std::optional<EpgProgramme> next;
};

// One parsed guide, immutable after construction and cheap to copy (the
// programme lists are shared).
class EpgGuide
{
public:
    EpgGuide() = default;
    // Groups the programmes by lower-cased channel id, each list sorted by
    // start.
    explicit EpgGuide(QList<EpgProgramme> programmes);

    bool hasProgrammes() const { return !m_programmes.isEmpty(); }
    qsizetype programmeCount() const;
    // Keys are lower-cased channel ids.
    const QHash<QString, QList<EpgProgramme>> &programmes() const { return m_programmes; }
    // The channel id is matched without regard to case; empty when unknown.
    QList<EpgProgramme> programmesFor(const QString &channel) const;
    // Among overlapping programmes the latest-starting one is current.
    EpgNowNext at(const QString &channel, const QDateTime &moment) const;

private:
    QHash<QString, QList<EpgProgramme>> m_programmes;
};

// Reads an XMLTV time: YYYYMMDDhhmm, optional seconds, optional offset
// "+hhmm"/"-hhmm" (blanks allowed before it). Out-of-range fields roll over
// as calendar arithmetic does. The result is in UTC.
std::optional<QDateTime> parseXmltvTime(QStringView text);

} // namespace vexa
