#pragma once

#include "models/library_source.h"
#include "sources/add_source_record.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vexa {

// The questions the source flows ask the viewer: the parental PIN, the
// add-source dialog, the dialogs of the sources screen and the backup
// password. Each answers none (or false) when the viewer closed it.
// Interface thread only.
class SourceDialogs
{
public:
    struct Edit
    {
        QString name;
        QString address;
        QString guideAddress;
    };

    virtual ~SourceDialogs() = default;
    // True only when a PIN or recovery code was accepted.
    virtual QCoro::Task<bool> requestParentalPin() = 0;
    virtual QCoro::Task<std::optional<AddSourceRecord>> addSource() = 0;
    // The new name, trimmed and never empty.
    virtual QCoro::Task<std::optional<QString>> rename(LibrarySource source) = 0;
    // The typed texts, untrimmed, when the viewer saved.
    virtual QCoro::Task<std::optional<Edit>> edit(LibrarySource source) = 0;
    virtual QCoro::Task<bool> confirmRemove(LibrarySource source) = 0;
    // The password exactly as typed.
    virtual QCoro::Task<std::optional<QString>> backupPassword(QString title) = 0;

    // The navigator's dialogs unless a test installed others.
    static SourceDialogs *instance();
    static void setInstance(SourceDialogs *dialogs);
};

// The dialogs as views of the module, shown through the navigator.
class NavigatorSourceDialogs : public SourceDialogs
{
public:
    QCoro::Task<bool> requestParentalPin() override;
    QCoro::Task<std::optional<AddSourceRecord>> addSource() override;
    QCoro::Task<std::optional<QString>> rename(LibrarySource source) override;
    QCoro::Task<std::optional<Edit>> edit(LibrarySource source) override;
    QCoro::Task<bool> confirmRemove(LibrarySource source) override;
    QCoro::Task<std::optional<QString>> backupPassword(QString title) override;
};

} // namespace vexa
