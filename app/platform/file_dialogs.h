#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa {

// The platform's open and save dialogs. Answers a local path, or none when
// the viewer closed the dialog without choosing. Interface thread only.
class FileDialogs
{
public:
    struct OpenOptions
    {
        QString title;
        // One file type: its label and extensions without the dot; no
        // filter when extensions is empty.
        QString typeLabel;
        QStringList extensions;
    };

    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> openFile(OpenOptions options) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName) = 0;

    // The run's dialogs; the Qt Quick ones unless a test installed others.
    static FileDialogs *instance();
    static void setInstance(FileDialogs *dialogs);
};

// Qt Quick's file dialogs (PlatformFileDialog.qml), shown through the
// navigator over the frame's window.
class QuickFileDialogs : public FileDialogs
{
public:
    QCoro::Task<std::optional<QString>> openFile(OpenOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName) override;
};

} // namespace vexa
