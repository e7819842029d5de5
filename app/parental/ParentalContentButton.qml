import QtQuick
import QtQuick.Controls
import Vexa

// Locks the shown title (its series, or the item itself) behind the PIN.
Item {
    id: root
    objectName: "parental-content-button"

    required property VexaPlayerAppState app
    property alias item: lock.item

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    visible: lock.shown

    ParentalContentButtonState {
        id: lock
        app: root.app
    }

    ParentalIconButton {
        id: button
        objectName: "parental-content-lock"
        anchors.fill: parent
        focus: true
        icon: "lock-outline"
        toolTip: lock.toolTip
        enabled: !lock.busy
        onPressed: lock.press()
    }

    ParentalNotice {
        text: lock.notice
    }
}
