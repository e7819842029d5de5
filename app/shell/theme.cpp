/*
 * Creates the shared Theme on first use and gives C++ and QML the same object; the setters signal
 * changes to the text scale.
 */
#include "shell/theme.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <algorithm>

namespace vexa {

Theme::Theme(QObject *parent)
    : QObject(parent)
{
}

Theme *Theme::instance()
{
    static Theme *made = new Theme(QCoreApplication::instance());
    return made;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    // The application object is the parent, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

qreal Theme::textScaleFor(bool largeText, qreal platformScale)
{
    // A platform scale of 1.0 becomes 1.18, while 1.3 stays 1.3.
    return largeText ? std::max(platformScale, 1.18) : platformScale;
}

void Theme::setLargeText(bool largeText)
{
    if (m_largeText == largeText)
        return;
    m_largeText = largeText;
    Q_EMIT textScaleChanged();
}

void Theme::setPlatformTextScale(qreal scale)
{
    if (qFuzzyCompare(m_platformTextScale, scale) || scale <= 0)
        return;
    m_platformTextScale = scale;
    Q_EMIT textScaleChanged();
}

} // namespace vexa
