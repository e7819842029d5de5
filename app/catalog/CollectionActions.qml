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
    readonly property Item button: compact ? compactButton : labelledButton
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

    // Compact: an icon on a poster's action bar.
    CatalogIconButton {
        id: compactButton
        objectName: root.offered && root.compact ? "watchlist-" + root.item.id : ""
        visible: root.compact
        focus: root.compact
        icon: root.inList ? "player/check" : "icons/add"
        tooltip: root.inList ? Texts.qy("Listemden çıkar") : Texts.qy("Listeme ekle")
        onPressed: toggle.toggle(root.collections, root.item.id)
    }

    VexaButton {
        id: labelledButton
        objectName: root.offered && !root.compact ? "watchlist-" + root.item.id : ""
        visible: !root.compact
        focus: !root.compact
        glyph: root.inList ? "✓" : "+"
        text: root.inList ? "Listemde" : Texts.qy("Listeme ekle")
        labelSize: Theme.bodySmall
        height: 42
        ToolTip.visible: (focused || hover.hovered) && root.offered
        ToolTip.text: root.inList ? Texts.qy("Listemden çıkar") : Texts.qy("Listeme ekle")
        onPressed: toggle.toggle(root.collections, root.item.id)

        HoverHandler {
            id: hover
        }
    }
}
