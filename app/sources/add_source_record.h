#pragma once

#include <QString>
#include <QVariantMap>

namespace vexa {

// What the viewer typed into the add-source dialog, or what a phone sent:
// an address, an optional name and guide address, and the two check boxes.
struct AddSourceRecord
{
    QString epgUrl;
    bool live = false;
    QString name;
    bool playlist = false;
    QString url;

    // Reads the QML form; missing members keep their defaults.
    static AddSourceRecord fromVariant(const QVariantMap &map);
    QVariantMap toVariant() const;
    bool operator==(const AddSourceRecord &) const = default;
};

} // namespace vexa
