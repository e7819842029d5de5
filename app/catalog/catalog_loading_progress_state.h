/*
 * Carries load counts between C++ and QML and presents them as bindable texts. CatalogLoadSnapshot
 * is a read-only value around a CatalogLoadProgress; CatalogLoadingProgressState holds one such
 * progress plus a compact flag. The state's properties share a single change signal, so a new
 * snapshot or a flipped flag makes bindings read them again.
 */
#pragma once

#include "models/catalog_load_progress.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// A loading snapshot as views receive it.
class CatalogLoadSnapshot
{
    Q_GADGET
    QML_VALUE_TYPE(catalogLoadProgress)
    Q_PROPERTY(qint64 live READ live)
    Q_PROPERTY(qint64 movies READ movies)
    Q_PROPERTY(qint64 series READ series)
    // -1 while unknown.
    Q_PROPERTY(qint64 total READ total)
    Q_PROPERTY(bool finishedReading READ finishedReading)

public:
    CatalogLoadSnapshot() = default;
    // Left implicit so that a CatalogLoadProgress can be passed wherever a snapshot is expected.
    CatalogLoadSnapshot(const CatalogLoadProgress &progress) // NOLINT: the same value
        : m_progress(progress)
    {
    }

    const CatalogLoadProgress &progress() const { return m_progress; }
    qint64 live() const { return m_progress.live; }
    qint64 movies() const { return m_progress.movies; }
    qint64 series() const { return m_progress.series; }
    // QML gets a plain number instead of an optional; setProgress() turns a negative total back
    // into an unknown one.
    qint64 total() const { return m_progress.total.value_or(-1); }
    bool finishedReading() const { return m_progress.finishedReading; }
    bool operator==(const CatalogLoadSnapshot &) const = default;

private:
    CatalogLoadProgress m_progress;
};

// The texts of the catalogue loading panel for one snapshot.
class CatalogLoadingProgressState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A catalogLoadProgress, or a plain object with the same members.
    Q_PROPERTY(QVariant progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    // -1 when the bar has no fixed value.
    Q_PROPERTY(qreal ratio READ ratio NOTIFY changed)
    Q_PROPERTY(QString liveText READ liveText NOTIFY changed)
    Q_PROPERTY(QString moviesText READ moviesText NOTIFY changed)
    Q_PROPERTY(QString seriesText READ seriesText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    explicit CatalogLoadingProgressState(QObject *parent = nullptr);

    // Builds a new snapshot on each read, so a value handed out earlier does not follow later
    // changes.
    QVariant progress() const { return QVariant::fromValue(CatalogLoadSnapshot(m_progress)); }
    void setProgress(const QVariant &value);
    void setSnapshot(const CatalogLoadProgress &progress);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);

    QString countText() const;
    qreal ratio() const;
    QString liveText() const { return rowText(m_progress.live); }
    QString moviesText() const { return rowText(m_progress.movies); }
    QString seriesText() const { return rowText(m_progress.series); }
    QString statusText() const;

Q_SIGNALS:
    void changed();

private:
    // Shared by the three row texts, which differ only in the count they pass.
    QString rowText(qint64 count) const;

    CatalogLoadProgress m_progress;
    bool m_compact = false;
};

} // namespace vexa

// Has to stand outside the namespace, with the qualified name, because the macro specializes a Qt
// template.
Q_DECLARE_METATYPE(vexa::CatalogLoadSnapshot)
