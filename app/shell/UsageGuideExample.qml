import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// The interactive example of the guide's current step.
Column {
    id: root

    required property UsageGuideState guide

    spacing: 14

    Flow {
        width: parent.width
        spacing: 10
        visible: root.guide.step === 3

        Item {
            width: parent.width
            height: 72

            Image {
                id: wideposter
                anchors.fill: parent
                source: "assets/catalog_preview/movie-0.svg"
                sourceSize.width: 480
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: wideposter.width; height: wideposter.height; radius: 8 }
                }
            }

            Text {
                objectName: "usage-guide-player-icon"
                anchors.centerIn: parent
                text: root.guide.playing ? "▮▮▮" : "▶"
                color: "white"
                font.pixelSize: 30
                style: Text.Raised
                styleColor: Theme.background
            }

            Rectangle {
                objectName: "usage-guide-recording-dot"
                visible: root.guide.recording
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                width: 14
                height: 14
                radius: 7
                color: Theme.recording
            }
        }
    }

    Row {
        visible: root.guide.step === 2
        spacing: 16

        Item {
            width: 60
            height: 86

            Image {
                id: poster
                anchors.fill: parent
                source: "assets/catalog_preview/movie-0.svg"
                sourceSize.width: 120
                asynchronous: true
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: poster.width; height: poster.height; radius: 8 }
                }
            }

            Text {
                objectName: "usage-guide-card-star"
                visible: root.guide.saved
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 3
                text: "★"
                color: Theme.star
                font.pixelSize: Theme.titleMedium
            }
        }

        VexaButton {
            objectName: "usage-guide-card"
            anchors.verticalCenter: parent.verticalCenter
            text: root.guide.cardLabel
            glyph: root.guide.saved ? "★" : "☆"
            labelColor: root.guide.saved ? Theme.star : Theme.text
            longPressEnabled: true
            onPressed: root.guide.press("card")
            onLongPressed: root.guide.longPress("card")
        }
    }

    Flow {
        width: parent.width
        spacing: 10
        visible: root.guide.examples.length > 0

        Repeater {
            model: root.guide.examples

            VexaButton {
                required property var modelData
                objectName: "usage-guide-example-" + modelData.action
                text: modelData.label
                glyph: modelData.glyph
                onPressed: root.guide.press(modelData.action)
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 10
        visible: root.guide.actions.length > 0

        Repeater {
            model: root.guide.actions

            VexaButton {
                required property var modelData
                readonly property bool stopping: modelData.action === "record" && root.guide.recording
                objectName: "usage-guide-example-" + modelData.action
                text: modelData.label
                glyph: modelData.glyph
                filled: true
                fillColor: stopping ? Theme.recordingSurface : Theme.secondary
                labelColor: stopping ? Theme.text : Theme.onAccent
                onPressed: root.guide.press(modelData.action)
            }
        }
    }

    Column {
        visible: root.guide.step === 4
        width: parent.width
        spacing: 12

        Text {
            text: root.guide.resumePath
            color: Theme.text
            font.pixelSize: Theme.body
            font.weight: Theme.weightBold
        }

        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: Theme.cardRaised

            Rectangle {
                id: resumeBar
                objectName: "usage-guide-resume-bar"
                height: parent.height
                radius: 3
                color: Theme.accent
                width: parent.width * root.guide.resumeProgress
                Behavior on width {
                    enabled: resumeBar.visible
                    NumberAnimation { duration: 900 }
                }
            }
        }

        Text {
            objectName: "usage-guide-resume-caption"
            text: root.guide.resumeCaption
            color: Theme.muted
            font.pixelSize: Theme.body
        }

        VexaButton {
            objectName: "usage-guide-example-resume"
            text: Texts.qy("Kaldığın yerden devam et")
            glyph: "▶"
            filled: true
            fillColor: Theme.secondary
            onPressed: root.guide.press("resume")
        }
    }
}
