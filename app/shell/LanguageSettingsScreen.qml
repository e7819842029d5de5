import QtQuick
import QtQuick.Controls
import Vexa

// The interface language: follow the device or one of five languages. A
// choice applies at once, to this screen too.
FocusScope {
    id: root
    objectName: "language-settings"

    LanguageSettingsScreenState {
        id: options
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: options.title
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(24, (scroller.width - width) / 2)
            y: 24
            width: Math.min(scroller.width - 48, 720)
            spacing: 10

            Text {
                objectName: "language-heading"
                width: parent.width
                bottomPadding: 10
                wrapMode: Text.Wrap
                text: options.heading
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
            }

            Repeater {
                id: rows
                model: options

                LanguageOptionRow {
                    required property int index
                    width: column.width
                    focus: marked
                    onPressed: options.choose(index)
                    KeyNavigation.up: index > 0 ? rows.itemAt(index - 1) : null
                    KeyNavigation.down: index < rows.count - 1 ? rows.itemAt(index + 1) : null
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.outline
            }

            Text {
                objectName: "language-note"
                width: parent.width
                topPadding: 8
                wrapMode: Text.Wrap
                text: options.note
                color: Theme.muted
                font.pixelSize: Theme.body
            }
        }
    }

    Component.onCompleted: {
        const marked = rows.itemAt(options.markedRow)
        if (marked)
            marked.forceActiveFocus()
    }
}
