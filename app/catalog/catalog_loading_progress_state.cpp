/*
 * Reduces catalogue load counts to one stored CatalogLoadProgress and derives panel texts and a
 * ratio from it. Input enters through setProgress(), which accepts a snapshot or a map-like value,
 * and ends in setSnapshot(), which stores and signals. The getters compute from the stored counts
 * and the compact flag on each read.
 */
#include "catalog/catalog_loading_progress_state.h"

#include <QJSValue>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace vexa {

CatalogLoadingProgressState::CatalogLoadingProgressState(QObject *parent)
    : QObject(parent)
{
}

void CatalogLoadingProgressState::setProgress(const QVariant &value)
{
    if (value.canConvert<CatalogLoadSnapshot>()
        && value.metaType() == QMetaType::fromType<CatalogLoadSnapshot>())
        return setSnapshot(value.value<CatalogLoadSnapshot>().progress());
    // A script object arrives wrapped in a QJSValue and has to be unwrapped first. Keys absent
    // from the map read as 0 or false.
    QVariantMap map = value.metaType() == QMetaType::fromType<QJSValue>()
        ? value.value<QJSValue>().toVariant().toMap()
        : value.toMap();
    CatalogLoadProgress progress;
    progress.live = map.value(u"live"_s).toLongLong();
    progress.movies = map.value(u"movies"_s).toLongLong();
    progress.series = map.value(u"series"_s).toLongLong();
    const QVariant total = map.value(u"total"_s);
    // A missing, null or negative total stays unknown, so the -1 reported by a snapshot survives a
    // round trip.
    if (total.isValid() && !total.isNull() && total.toLongLong() >= 0)
        progress.total = total.toLongLong();
    progress.finishedReading = map.value(u"finishedReading"_s).toBool();
    setSnapshot(progress);
}

void CatalogLoadingProgressState::setSnapshot(const CatalogLoadProgress &progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT changed();
}

void CatalogLoadingProgressState::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    Q_EMIT changed();
}

QString CatalogLoadingProgressState::countText() const
{
    const qint64 sum = m_progress.live + m_progress.movies + m_progress.series;
    if (m_compact && !m_progress.total)
        return u"%1 içerik okundu"_s.arg(sum);
    // Counts of 10, 20 and 5 with a total of 100 give "35 / 100".
    return u"%1 / %2"_s.arg(sum).arg(
        m_progress.total ? QString::number(*m_progress.total) : u"—"_s);
}

qreal CatalogLoadingProgressState::ratio() const
{
    const std::optional<double> value = m_progress.ratio();
    return value ? *value : -1;
}

QString CatalogLoadingProgressState::rowText(qint64 count) const
{
    // One arg() call fills both places: 12 becomes "12 / 12".
    if (m_progress.finishedReading && !m_compact)
        return u"%1 / %1"_s.arg(count);
    return QString::number(count);
}

QString CatalogLoadingProgressState::statusText() const
{
    if (m_progress.finishedReading)
        return u"Liste hazırlanıyor…"_s;
    if (!m_progress.total && m_compact)
        return u"Liste okunuyor. Toplam, okuma bitince belli olur."_s;
    if (!m_progress.total)
        return u"Toplam içerik sayısı belirleniyor…"_s;
    return u"Kayıtlı liste okunuyor…"_s;
}

} // namespace vexa
