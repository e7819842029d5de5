import QtQuick
import Vexa

// The visible slots of the multi-view: a tile per filled slot, an add card
// per empty one, placed by the screen state's layout. Each slot keeps its
// tile (and its player) while the item in it changes.
Item {
    id: grid
    objectName: "multi-view-grid"

    required property MultiLiveScreenState screenState
    property bool stacked: false
    readonly property var rects: screenState.tileRects(screenState.slotCount, stacked, width, height)

    signal chooseRequested(int slot)

    Repeater {
        model: 4

        Item {
            id: cell
            required property int index
            readonly property int revision: grid.screenState.revision
            readonly property var content: revision >= 0 ? grid.screenState.slotItem(index) : null
            readonly property bool expandedHere: grid.screenState.expandedSlot === index
            readonly property bool shown: grid.screenState.expandedSlot >= 0 ? expandedHere : index < grid.screenState.slotCount
            readonly property rect place: expandedHere ? Qt.rect(0, 0, grid.width, grid.height) : (index < grid.rects.length ? grid.rects[index] : Qt.rect(0, 0, 0, 0))

            x: place.x
            y: place.y
            width: place.width
            height: place.height
            visible: shown

            Loader {
                anchors.fill: parent
                active: cell.shown
                sourceComponent: cell.content && cell.content.valid ? tileComponent : emptyComponent
            }

            Component {
                id: tileComponent

                MultiLiveTile {
                    item: cell.content
                    slotIndex: cell.index
                    audible: grid.screenState.activeSlot === cell.index
                    highlighted: grid.screenState.activeSlot === cell.index
                    active: !grid.screenState.busy
                    expanded: cell.expandedHere
                    onSelect: grid.screenState.select(cell.index)
                    onChoose: grid.chooseRequested(cell.index)
                    onRemove: grid.screenState.remove(cell.index)
                    onFullscreen: grid.screenState.openFullscreen(cell.index)
                    onExpand: grid.screenState.toggleExpanded(cell.index, cell.expandedHere)
                }
            }

            Component {
                id: emptyComponent

                MultiEmptySlot {
                    objectName: "multi-empty-" + cell.index
                    onPressed: grid.chooseRequested(cell.index)
                }
            }
        }
    }
}
