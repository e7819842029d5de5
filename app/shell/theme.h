/*
 * Serves colours, sizes, durations and font weights to QML through one shared object. Colours and
 * fixed sizes are static and declared CONSTANT, so bindings read them without a change signal.
 * Text sizes have no fields of their own: each getter multiplies a base size by textScale(), which
 * is worked out from m_largeText and m_platformTextScale at every read. Both setters therefore
 * share one signal, textScaleChanged(), which makes bindings on the sizes read them again.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace vexa {

// The application's look: one dark palette and the fixed sizes every view
// reads. Text sizes are logical pixels already multiplied by textScale, so a
// view that binds to them follows the large-text setting at once.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor cardRaised READ cardRaised CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor star READ star CONSTANT)
    Q_PROPERTY(QColor recording READ recording CONSTANT)
    Q_PROPERTY(QColor recordingSurface READ recordingSurface CONSTANT)

    Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(int focusRadius READ focusRadius CONSTANT)
    Q_PROPERTY(int focusBorder READ focusBorder CONSTANT)
    Q_PROPERTY(int focusGlowRadius READ focusGlowRadius CONSTANT)
    Q_PROPERTY(int focusAnimationMs READ focusAnimationMs CONSTANT)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
    Q_PROPERTY(int weightHeadlineLarge READ weightHeadlineLarge CONSTANT)
    Q_PROPERTY(int weightTitle READ weightTitle CONSTANT)
    Q_PROPERTY(int weightBold READ weightBold CONSTANT)
    Q_PROPERTY(int weightMedium READ weightMedium CONSTANT)

    Q_PROPERTY(bool largeText READ largeText WRITE setLargeText NOTIFY textScaleChanged)
    Q_PROPERTY(qreal platformTextScale READ platformTextScale WRITE setPlatformTextScale NOTIFY
            textScaleChanged)
    Q_PROPERTY(qreal textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(qreal headlineLarge READ headlineLarge NOTIFY textScaleChanged)
    Q_PROPERTY(qreal headlineMedium READ headlineMedium NOTIFY textScaleChanged)
    Q_PROPERTY(qreal titleLarge READ titleLarge NOTIFY textScaleChanged)
    Q_PROPERTY(qreal titleMedium READ titleMedium NOTIFY textScaleChanged)
    Q_PROPERTY(qreal bodyLarge READ bodyLarge NOTIFY textScaleChanged)
    Q_PROPERTY(qreal body READ body NOTIFY textScaleChanged)
    Q_PROPERTY(qreal bodySmall READ bodySmall NOTIFY textScaleChanged)
    Q_PROPERTY(qreal label READ label NOTIFY textScaleChanged)
    Q_PROPERTY(qreal loadingText READ loadingText NOTIFY textScaleChanged)
    Q_PROPERTY(qreal loadingTextCompact READ loadingTextCompact NOTIFY textScaleChanged)

public:
    // The parent has no default on purpose of construction: QML prefers a default constructor to
    // create() and would then make a second Theme.
    explicit Theme(QObject *parent);

    // The first call makes the object with the application as its parent, so QCoreApplication must
    // exist by then.
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    // The large-text rule: at least 1.18 when on, the platform's own otherwise.
    static qreal textScaleFor(bool largeText, qreal platformScale);

    static QColor accent() { return QColor(0x29, 0xE3, 0xD2); }
    // The value is read as alpha, red, green, blue: the accent colour at alpha 0x33, 51 of 255 or
    // 20 percent. It repeats accent()'s digits, so the two must be changed together.
    static QColor accentSoft() { return QColor::fromRgba(0x3329E3D2); }
    static QColor secondary() { return QColor(0x58, 0xD8, 0xF7); }
    static QColor surface() { return QColor(0x0E, 0x0E, 0x12); }
    static QColor text() { return QColor(0xF8, 0xF9, 0xFC); }
    static QColor muted() { return QColor(0xA8, 0xAF, 0xBF); }
    static QColor card() { return QColor(0x17, 0x16, 0x1D); }
    static QColor cardRaised() { return QColor(0x22, 0x21, 0x2A); }
    static QColor outline() { return QColor(0x3A, 0x3A, 0x46); }
    static QColor background() { return QColor(Qt::black); }
    static QColor onAccent() { return QColor(Qt::black); }
    // Black at alpha 0x7A, 122 of 255, which lets about half of what lies beneath show through.
    static QColor scrim() { return QColor::fromRgba(0x7A000000); }
    static QColor error() { return QColor(0xFF, 0xA0, 0x3C); }
    static QColor star() { return QColor(0xFF, 0xC1, 0x07); }
    static QColor recording() { return QColor(0xE5, 0x39, 0x35); }
    static QColor recordingSurface() { return QColor(0x5C, 0x10, 0x10); }

    static int cardRadius() { return 12; }
    static int fieldRadius() { return 18; }
    static int focusRadius() { return 12; }
    static int focusBorder() { return 3; }
    static int focusGlowRadius() { return 18; }
    static int focusAnimationMs() { return 140; }
    static int themeAnimationMs() { return 200; }
    // Weights are on Qt 6's font scale, where 400 is normal and 700 is bold.
    static int weightHeadlineLarge() { return 800; }
    static int weightTitle() { return 700; }
    static int weightBold() { return 700; }
    static int weightMedium() { return 500; }

    bool largeText() const { return m_largeText; }
    // The signal follows the flag, not the resulting scale: with a platform scale of 1.3,
    // switching this on signals although textScale() stays 1.3.
    void setLargeText(bool largeText);
    qreal platformTextScale() const { return m_platformTextScale; }
    // Zero and negative scales are ignored and the last value stays, since they would make the
    // text vanish.
    void setPlatformTextScale(qreal scale);
    qreal textScale() const { return textScaleFor(m_largeText, m_platformTextScale); }

    // With large text on and a platform scale of 1.0 this gives 32 * 1.18 = 37.76; fractions are
    // kept, not rounded.
    qreal headlineLarge() const { return 32 * textScale(); }
    qreal headlineMedium() const { return 26 * textScale(); }
    qreal titleLarge() const { return 22 * textScale(); }
    qreal titleMedium() const { return 17 * textScale(); }
    qreal bodyLarge() const { return 16 * textScale(); }
    qreal body() const { return 14 * textScale(); }
    qreal bodySmall() const { return 12.5 * textScale(); }
    qreal label() const { return 14 * textScale(); }
    qreal loadingText() const { return 15 * textScale(); }
    qreal loadingTextCompact() const { return 12 * textScale(); }

Q_SIGNALS:
    // Also the notifier of each text size, so a new size built on textScale() must name it in its
    // property.
    void textScaleChanged();

private:
    bool m_largeText = false;
    // At 1.0, with large text off, the sizes equal their base numbers.
    qreal m_platformTextScale = 1.0;
};

} // namespace vexa
