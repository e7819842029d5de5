import QtQuick
import QtQuick.Controls
import Vexa

// The management part of the parental settings: the two switches, the tabs
// with "PIN değiştir", the search field and the list of the chosen tab.
FocusScope {
    id: view

    required property ParentalControlsScreenState screen
    readonly property var tabNames: ["Listeler", "Kategoriler", "Diziler", "Yayınlar"]

    Column {
        id: header
        width: parent.width
        topPadding: 20
        spacing: 12

        ParentalSwitchRow {
            id: protection
            objectName: "parental-enabled"
            width: parent.width
            focus: true
            title: "PIN koruması"
            subtitle: "Kilitleri değiştirmek için PIN gerekir."
            checked: view.screen.protectionEnabled
            enabled: !view.screen.busy
            onToggled: checked => view.screen.setProtection(checked)
            KeyNavigation.down: childMode.enabled ? childMode : tabs.itemAt(view.screen.tab)
        }

        ParentalSwitchRow {
            id: childMode
            objectName: "parental-child-mode"
            width: parent.width
            title: "Çocuk görünümü"
            subtitle: "Yalnız izin verilen kategoriler görünür. Yeni kategoriler onay bekler."
            checked: view.screen.childMode
            enabled: view.screen.protectionEnabled && !view.screen.busy
            onToggled: checked => view.screen.setChildView(checked)
            KeyNavigation.up: protection
            KeyNavigation.down: tabs.itemAt(view.screen.tab)
        }

        Item {
            width: parent.width
            height: changePin.height

            Row {
                id: chipRow
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter

                Repeater {
                    id: tabs
                    model: view.tabNames

                    ParentalChip {
                        required property string modelData
                        required property int index
                        objectName: "parental-tab-" + index
                        text: modelData
                        selected: view.screen.tab === index
                        onPressed: view.screen.tab = index
                        KeyNavigation.left: index > 0 ? tabs.itemAt(index - 1) : null
                        KeyNavigation.right: index < 3 ? tabs.itemAt(index + 1) : changePin
                        KeyNavigation.up: childMode.enabled ? childMode : protection
                        KeyNavigation.down: search
                    }
                }
            }

            IconTextButton {
                id: changePin
                objectName: "parental-change-pin"
                anchors.right: parent.right
                outlined: true
                icon: "key"
                text: "PIN değiştir"
                enabled: !view.screen.busy
                onPressed: view.screen.createPin()
                KeyNavigation.left: tabs.itemAt(3)
                KeyNavigation.up: childMode.enabled ? childMode : protection
                KeyNavigation.down: search
            }
        }

        TextField {
            id: search
            objectName: "parental-search-" + view.screen.tab
            width: parent.width
            height: 48
            leftPadding: 46
            placeholderText: "Listede ara"
            placeholderTextColor: Theme.muted
            color: Theme.text
            font.pixelSize: Theme.body
            onTextEdited: view.screen.searchText = text
            KeyNavigation.up: tabs.itemAt(view.screen.tab)
            KeyNavigation.down: list

            background: Rectangle {
                radius: Theme.fieldRadius
                color: Theme.card
                border.width: search.activeFocus ? Theme.focusBorder : 1
                border.color: search.activeFocus ? Theme.accent : Theme.outline
            }

            ShapeIcon {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                color: Theme.muted
                size: 20
            }

            Connections {
                target: view.screen
                function onTabChanged() {
                    if (view.screen.searchText.length === 0)
                        search.clear()
                }
            }
        }

        VexaProgressBar {
            objectName: "parental-busy"
            width: parent.width
            height: 4
            indeterminate: true
            visible: view.screen.busy
        }
    }

    ListView {
        id: list
        objectName: "parental-rows"
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: view.screen.rows
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        KeyNavigation.up: search

        delegate: ParentalRow {
            width: list.width
            focus: ListView.isCurrentItem
            busy: view.screen.busy
            onToggleAllowed: index => view.screen.toggleAllowed(index)
            onToggleLock: index => view.screen.toggleLock(index)
            onGrant: index => view.screen.grantRow(index)
        }

        Keys.onUpPressed: event => {
            if (currentIndex <= 0)
                search.forceActiveFocus()
            else
                decrementCurrentIndex()
        }
    }

    Text {
        objectName: "parental-empty"
        visible: view.screen.empty
        anchors.top: header.bottom
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Henüz içerik yok. Kendi listenizi ekledikten sonra buradan izinleri düzenleyebilirsiniz."
        color: Theme.muted
        font.pixelSize: Theme.body
    }
}
