#include "models/content_id.h"

#include <QCryptographicHash>

namespace vexa {

QString contentId(const QString &address)
{
    const QByteArray digest =
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

} // namespace vexa
