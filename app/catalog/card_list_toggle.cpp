/*
 * Runs a list toggle as a detached task and turns a reported failure, a missing collections object
 * included, into one fixed notice.
 */
#include "catalog/card_list_toggle.h"

#include "catalog/user_collections.h"
#include "core/app_error.h"
#include "core/detached_task.h"

namespace vexa {

namespace {

QCoro::Task<> toggleList(QPointer<UserCollections> collections, QString id)
{
    // Thrown rather than skipped, so a null or already destroyed collections object ends in the
    // same failure callback as a failed save.
    if (!collections)
        throw AppError(QString::fromUtf16(CardListToggle::kFailureNotice));
    co_await collections->toggleList(id);
}

} // namespace

void toggleCardList(QObject *context, UserCollections *collections, const QString &id,
    std::function<void(const QString &notice)> onFailure)
{
    QPointer<QObject> guard(context);
    auto report = [guard, onFailure = std::move(onFailure)] {
        if (guard && onFailure)
            onFailure(QString::fromUtf16(CardListToggle::kFailureNotice));
    };
    runDetached(
        toggleList(collections, id), [report](const AppError &) { report(); }, report);
}

CardListToggle::CardListToggle(QObject *parent)
    : QObject(parent)
{
}

void CardListToggle::toggle(UserCollections *collections, const QString &id)
{
    // The context is this object too, so report() checks it before the captured this is used.
    toggleCardList(this, collections, id, [this](const QString &notice) { Q_EMIT failed(notice); });
}

} // namespace vexa
