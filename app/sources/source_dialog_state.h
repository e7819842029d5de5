#pragma once

#include "sources/add_source_record.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// The add-source dialog's typed texts and check boxes. Hiding the guide
// field or the live box keeps their values; the record carries them all.
class SourceDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url MEMBER m_url NOTIFY changed)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString epgUrl MEMBER m_epgUrl NOTIFY changed)
    Q_PROPERTY(bool playlist MEMBER m_playlist NOTIFY changed)
    Q_PROPERTY(bool live MEMBER m_live NOTIFY changed)

public:
    static constexpr int kNameLimit = 80;

    using QObject::QObject;

    // The dialog's result: every text trimmed, both boxes as they stand.
    AddSourceRecord record() const;
    Q_INVOKABLE QVariantMap result() const { return record().toVariant(); }

Q_SIGNALS:
    void changed();

private:
    QString m_url;
    QString m_name;
    QString m_epgUrl;
    bool m_playlist = false;
    bool m_live = false;
};

} // namespace vexa
