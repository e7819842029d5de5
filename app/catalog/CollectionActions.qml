import QtQuick
import QtQuick.Controls
import Vexa

// Adds an item to "my list" or takes it out, as an icon (compact) or a
// labelled button. Nothing for live channels.
FocusScope {
    id: root

    property var item
    property QtObject collections
    property bool compact: false
    property bool inList: false
    readonly property bool offered: item !== undefined && item !== null && item.valid && !item.live

    function refresh() {
        inList = offered && collections !== null && collections.isInList(item.id)
    }

    visible: offered
    implicitWidth: offered ? button.width : 0
    implicitHeight: offered ? button.height : 0
    onItemChanged: refresh()
    onCollectionsChanged: refresh()
    Component.onCompleted: refresh()

    Connections {
        target: root.collections
        function onChanged() { root.refresh() }
    }

    CardListToggle {
        id: toggle
        onFailed: notice => noticeComponent.createObject(root.Window.contentItem, { text: notice })
    }

    Component {
        id: noticeComponent
        CatalogNotice {}
    }

    VexaButton {
        id: button
        objectName: root.offered ? "watchlist-" + root.item.id : ""
        focus: true
        glyph: root.inList ? "✓" : "+"
        text: root.compact ? "" : (root.inList ? "Listemde" : Texts.qy("Listeme ekle"))
        labelSize: root.compact ? Theme.label : Theme.bodySmall
        width: root.compact ? 44 : implicitWidth
        height: root.compact ? 44 : 42
        ToolTip.visible: (focused || hover.hovered) && root.offered
        ToolTip.text: root.inList ? Texts.qy("Listemden çıkar") : Texts.qy("Listeme ekle")
        onPressed: toggle.toggle(root.collections, root.item.id)

        HoverHandler {
            id: hover
        }
    }
}
