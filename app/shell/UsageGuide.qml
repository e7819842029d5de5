import QtQuick
import QtQuick.Controls
import Vexa

// The five-step usage guide. Neither a click outside nor Escape closes it;
// "Atla" and "Bitir" close it with the result true.
Popup {
    id: dialog
    objectName: "usage-guide"

    required property UsageGuideState guide
    readonly property bool wide: width >= 680

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(900, parent.width - 48)
    height: Math.min(parent.height - 48, header.height + progressTrack.height + stepLayout.height
                                         + buttons.height + 16 + 22 + 20 + topPadding + bottomPadding)
    padding: 28

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    Connections {
        target: dialog.guide
        function onFinished() {
            Navigator.closeDialog(dialog, true)
        }
        function onStepEntered() {
            stepArea.contentY = 0
            primary.forceActiveFocus()
        }
    }

    Item {
        id: body
        anchors.fill: parent

        Keys.onPressed: event => {
            const forward = event.key === Qt.Key_Right || event.key === Qt.Key_Down
            const backward = event.key === Qt.Key_Left || event.key === Qt.Key_Up
            if (!forward && !backward)
                return
            const next = dialog.Window.activeFocusItem.nextItemInFocusChain(forward)
            if (next) {
                next.forceActiveFocus()
                event.accepted = true
            }
        }

        Row {
            id: header
            width: parent.width
            spacing: 14

            Rectangle {
                width: 34
                height: 34
                radius: 17
                color: Theme.accentSoft
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    anchors.centerIn: parent
                    text: "?"
                    color: Theme.accent
                    font.pixelSize: Theme.titleMedium
                    font.weight: Theme.weightBold
                }
            }

            Text {
                objectName: "usage-guide-heading"
                width: header.width - 34 - counter.width - header.spacing * 2
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: dialog.guide.heading
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
            }

            Text {
                id: counter
                objectName: "usage-guide-counter"
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.guide.counter
                color: Theme.muted
                font.pixelSize: Theme.body
                font.weight: Theme.weightBold
            }
        }

        Rectangle {
            id: progressTrack
            anchors.top: header.bottom
            anchors.topMargin: 16
            width: parent.width
            height: 6
            radius: 3
            color: Theme.card

            Rectangle {
                width: parent.width * dialog.guide.progress
                height: parent.height
                radius: 3
                color: Theme.accent
                Behavior on width { NumberAnimation { duration: 200 } }
            }
        }

        Flickable {
            id: stepArea
            anchors.top: progressTrack.bottom
            anchors.topMargin: 22
            anchors.bottom: buttons.top
            anchors.bottomMargin: 20
            width: parent.width
            contentHeight: stepLayout.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Grid {
                id: stepLayout
                width: stepArea.width
                columns: dialog.wide ? 2 : 1
                columnSpacing: 28
                rowSpacing: 20

                Column {
                    width: dialog.wide ? (stepLayout.width - 28) * 2 / 5 : stepLayout.width
                    spacing: 12

                    Text {
                        objectName: "usage-guide-title"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: dialog.guide.title
                        color: Theme.text
                        font.pixelSize: Theme.headlineMedium
                        font.weight: Theme.weightTitle
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Text {
                        objectName: "usage-guide-instruction"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: dialog.guide.instruction
                        color: Theme.muted
                        lineHeight: 1.25
                        font.pixelSize: Theme.bodyLarge
                    }
                }

                Rectangle {
                    width: dialog.wide ? (stepLayout.width - 28) * 3 / 5 : stepLayout.width
                    height: exampleColumn.implicitHeight + 36
                    radius: Theme.cardRadius
                    color: Theme.card

                    Column {
                        id: exampleColumn
                        x: 18
                        y: 18
                        width: parent.width - 36
                        spacing: 14

                        Text {
                            text: dialog.guide.exampleHeading
                            color: Theme.muted
                            font.pixelSize: Theme.bodySmall
                            font.weight: Theme.weightBold
                        }

                        UsageGuideExample {
                            width: parent.width
                            guide: dialog.guide
                        }

                        Text {
                            objectName: "usage-guide-message"
                            width: parent.width
                            visible: dialog.guide.message.length > 0
                            wrapMode: Text.Wrap
                            text: dialog.guide.message
                            color: Theme.accent
                            font.pixelSize: Theme.body
                            font.weight: Theme.weightMedium
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }

        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            spacing: 12

            VexaButton {
                objectName: "usage-guide-back"
                text: dialog.guide.backLabel
                enabled: dialog.guide.canGoBack
                dimmed: !enabled
                onPressed: dialog.guide.back()
            }
            VexaButton {
                objectName: "usage-guide-skip"
                text: dialog.guide.skipLabel
                onPressed: dialog.guide.skip()
            }
            VexaButton {
                id: primary
                objectName: "usage-guide-primary"
                text: dialog.guide.primaryLabel
                filled: true
                fillColor: Theme.secondary
                focus: true
                onPressed: dialog.guide.primary()
            }
        }
    }
}
