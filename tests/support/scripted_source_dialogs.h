#pragma once

// Answers the source flows' questions from a script instead of a window:
// each dialog pops its next scripted answer (none when the script is empty)
// and records what it was asked. The PIN answer may run an action first,
// such as a real authentication that opens the administrator time.

#include "platform/file_dialogs.h"
#include "sources/source_dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

namespace vexa::test {

class ScriptedSourceDialogs : public SourceDialogs
{
public:
    QCoro::Task<bool> requestParentalPin() override
    {
        asked.append(QStringLiteral("pin"));
        const bool answer = pinAnswers.isEmpty() ? false : pinAnswers.dequeue();
        if (answer && onPinAccepted)
            co_await onPinAccepted();
        co_return answer;
    }
    QCoro::Task<std::optional<AddSourceRecord>> addSource() override
    {
        asked.append(QStringLiteral("add"));
        co_return records.isEmpty() ? std::nullopt : records.dequeue();
    }
    QCoro::Task<std::optional<QString>> rename(LibrarySource source) override
    {
        asked.append(QStringLiteral("rename:") + source.id);
        if (beforeAnswer)
            beforeAnswer();
        co_return names.isEmpty() ? std::nullopt : names.dequeue();
    }
    QCoro::Task<std::optional<Edit>> edit(LibrarySource source) override
    {
        asked.append(QStringLiteral("edit:") + source.id);
        if (beforeAnswer)
            beforeAnswer();
        co_return edits.isEmpty() ? std::nullopt : edits.dequeue();
    }
    QCoro::Task<bool> confirmRemove(LibrarySource source) override
    {
        asked.append(QStringLiteral("remove:") + source.id);
        if (beforeAnswer)
            beforeAnswer();
        co_return confirmations.isEmpty() ? false : confirmations.dequeue();
    }
    QCoro::Task<std::optional<QString>> backupPassword(QString title) override
    {
        asked.append(QStringLiteral("password:") + title);
        co_return passwords.isEmpty() ? std::nullopt : passwords.dequeue();
    }

    QQueue<bool> pinAnswers;
    std::function<QCoro::Task<>()> onPinAccepted;
    // Runs while a dialog is open (the administrator time may end then).
    std::function<void()> beforeAnswer;
    QQueue<std::optional<AddSourceRecord>> records;
    QQueue<std::optional<QString>> names;
    QQueue<std::optional<Edit>> edits;
    QQueue<bool> confirmations;
    QQueue<std::optional<QString>> passwords;
    QStringList asked;
};

class ScriptedFileDialogs : public FileDialogs
{
public:
    QCoro::Task<std::optional<QString>> openFile(OpenOptions options) override
    {
        opened.append(options);
        co_return openAnswers.isEmpty() ? std::nullopt : openAnswers.dequeue();
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString proposedName) override
    {
        proposedNames.append(proposedName);
        co_return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.dequeue();
    }

    QQueue<std::optional<QString>> openAnswers;
    QQueue<std::optional<QString>> saveAnswers;
    QList<OpenOptions> opened;
    QStringList proposedNames;
};

} // namespace vexa::test
