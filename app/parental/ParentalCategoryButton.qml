import QtQuick
import QtQuick.Controls
import Vexa

// Locks or unlocks one category of one kind in every source that has it.
// Hidden while no registered item carries the category.
Item {
    id: root
    objectName: "parental-category-button"

    required property VexaPlayerAppState app
    property alias category: lock.category
    // "live", "movie" or "series".
    property alias kind: lock.kind
    readonly property bool locked: lock.locked

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    visible: lock.shown

    ParentalCategoryButtonState {
        id: lock
        app: root.app
    }

    ParentalIconButton {
        id: button
        objectName: "parental-category-lock"
        anchors.fill: parent
        focus: true
        icon: lock.locked ? "lock" : "lock-outline"
        iconColor: lock.locked ? Theme.accent : Theme.text
        toolTip: lock.toolTip
        enabled: !lock.busy
        onPressed: lock.press()
    }

    ParentalNotice {
        text: lock.notice
    }
}
