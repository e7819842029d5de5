#pragma once

#include "parental/parental_entry.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

namespace vexa {

// The category keys of a registered catalogue, grouped by kind and exact
// category name: one key per source that has that category. Built off the
// interface thread and shared by every category lock button until the
// catalogue is registered again.
class ParentalCategoryKeys
{
public:
    using Groups = QHash<QString, QStringList>;

    static QString group(const QString &kind, const QString &category);
    static Groups build(const QList<ParentalEntry> &inventory);
    static QCoro::Task<std::shared_ptr<const Groups>> of(QList<ParentalEntry> inventory);
};

} // namespace vexa
