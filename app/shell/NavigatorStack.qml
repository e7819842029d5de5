import QtQuick
import QtQuick.Controls
import Vexa

// The frame's page stack. Only the navigator pushes and pops; the back keys
// that no page consumed reach it here.
StackView {
    id: stack

    function pushPage(page, properties) {
        return push(page, properties)
    }

    function popPage() {
        return pop()
    }

    function popToFirst() {
        return pop(get(0), StackView.Immediate)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            Navigator.back()
            event.accepted = true
        }
    }

    pushEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180 }
    }
    pushExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180 }
    }
    popEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180 }
    }
    popExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180 }
    }

    onCurrentItemChanged: if (currentItem && activeFocus) currentItem.forceActiveFocus()
    onActiveFocusChanged: if (activeFocus && currentItem) currentItem.forceActiveFocus()

    Component.onCompleted: Navigator.attach(stack)
}
