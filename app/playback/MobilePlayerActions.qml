import QtQuick
import Vexa

// The player's action buttons in equal cells 48 pixels high, in balanced
// rows whose runs are centred. `actions` holds {key, tooltip, enabled}.
Item {
    id: grid

    property var actions: []
    property var iconFor: key => ""
    // A control of its own for an action, or null for the icon button.
    property var controlFor: key => null
    signal triggered(string key)

    implicitHeight: cells.rows * 48

    MobilePlayerActionsLayout {
        id: cells
        count: grid.actions.length
        width: grid.width
    }

    Column {
        objectName: "mobile-player-visible-actions"
        width: grid.width

        Repeater {
            model: cells.rows

            Row {
                required property int index
                readonly property int first: index * cells.columns
                anchors.horizontalCenter: parent.horizontalCenter

                // Counted, not listed, so that buttons and their focus stay
                // while the actions' texts and enabling change.
                Repeater {
                    model: Math.max(0, Math.min(cells.columns, grid.actions.length - parent.first))

                    Item {
                        id: cell
                        required property int index
                        readonly property var action: grid.actions[parent.first + index] || {}
                        readonly property Component custom: grid.controlFor(action.key || "")
                        width: cells.cellWidth
                        height: 48

                        Loader {
                            anchors.centerIn: parent
                            active: cell.custom !== null
                            sourceComponent: cell.custom
                        }

                        PlayerIconButton {
                            visible: cell.custom === null
                            objectName: visible ? action.key || "" : ""
                            anchors.centerIn: parent
                            icon: grid.iconFor(action.key)
                            tooltip: action.tooltip || ""
                            available: action.enabled === true
                            onActivated: grid.triggered(action.key)
                        }
                    }
                }
            }
        }
    }
}
