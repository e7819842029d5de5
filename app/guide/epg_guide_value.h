#pragma once

#include "guide/epg_guide.h"

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vexa {

// A loaded guide, or none, as a value that views pass on (to the guide
// screen and its schedule dialog) without copying the programmes.
class EpgGuideValue
{
    Q_GADGET
    QML_VALUE_TYPE(epgGuide)
    Q_PROPERTY(bool valid READ isValid)

public:
    EpgGuideValue() = default;
    EpgGuideValue(EpgGuide guide) // NOLINT: a view of the same value
        : m_guide(std::move(guide))
    {
    }

    bool isValid() const { return m_guide.has_value(); }
    const std::optional<EpgGuide> &guide() const { return m_guide; }

private:
    std::optional<EpgGuide> m_guide;
};

} // namespace vexa

Q_DECLARE_METATYPE(vexa::EpgGuideValue)
