import QtQuick
import Vexa

// One source, category, series or item of the parental settings list, with
// its child-view, lock and session buttons. Left and Right move between the
// buttons.
FocusScope {
    id: row

    required property int index
    required property string label
    required property string subtitle
    required property bool locked
    required property bool allowed
    required property string leadingIcon
    required property bool childToggle
    property bool busy: false

    signal toggleAllowed(int index)
    signal toggleLock(int index)
    signal grant(int index)

    objectName: "parental-row-" + index
    height: 72

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 6
        radius: Theme.cardRadius
        color: row.activeFocus ? Theme.cardRaised : Theme.card
    }

    Rectangle {
        id: badge
        x: 16
        y: (parent.height - 6 - height) / 2
        width: 40
        height: 40
        radius: 20
        color: row.locked || (row.childToggle && !row.allowed) ? Theme.recordingSurface : Theme.accentSoft

        ShapeIcon {
            anchors.centerIn: parent
            name: row.leadingIcon
            color: row.locked || (row.childToggle && !row.allowed) ? Theme.error : Theme.accent
            size: 22
        }
    }

    Column {
        anchors.left: badge.right
        anchors.leftMargin: 16
        anchors.right: buttons.left
        anchors.rightMargin: 16
        y: (parent.height - 6 - height) / 2
        spacing: 3

        Text {
            objectName: row.objectName + "-label"
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: row.label
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            font.weight: Theme.weightMedium
        }

        Text {
            objectName: row.objectName + "-subtitle"
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: row.subtitle
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: (parent.height - 6 - height) / 2
        spacing: 10

        ParentalIconButton {
            id: allowButton
            objectName: row.objectName + "-allow"
            visible: row.childToggle
            enabled: !row.busy
            diameter: 40
            icon: row.allowed ? "eye" : "eye-off"
            toolTip: row.allowed ? "Çocuk görünümünden çıkar" : "Çocuk görünümüne izin ver"
            onPressed: row.toggleAllowed(row.index)
            KeyNavigation.right: lockButton
        }

        ParentalIconButton {
            id: lockButton
            objectName: row.objectName + "-lock"
            focus: true
            enabled: !row.busy
            diameter: 40
            icon: row.locked ? "lock" : "lock-open"
            iconColor: row.locked ? Theme.error : Theme.text
            toolTip: row.locked ? "Kilidi kaldır" : "Kilitle"
            onPressed: row.toggleLock(row.index)
            KeyNavigation.left: allowButton.visible ? allowButton : null
            KeyNavigation.right: grantButton
        }

        ParentalIconButton {
            id: grantButton
            objectName: row.objectName + "-grant"
            enabled: !row.busy
            diameter: 40
            icon: "play-circle"
            toolTip: "Bu oturum için aç"
            onPressed: row.grant(row.index)
            KeyNavigation.left: lockButton
        }
    }
}
