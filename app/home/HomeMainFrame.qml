import QtQuick
import QtQuick.Controls
import Vexa

// The main frame: top bar with the logo, the search over everything and the
// menu; the side bar (wide) or the bottom bar (narrow); the section body.
FocusScope {
    id: frame

    required property HomeScreenState home
    required property VexaPlayerAppState app
    readonly property bool wide: width >= 850

    Rectangle {
        id: topBar
        width: parent.width
        height: 72
        color: Theme.surface

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            width: parent.width - 16 - menuButton.width - 8 - 16

            Rectangle {
                objectName: "home-logo"
                width: 36
                height: 36
                radius: 10
                color: Theme.accent
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "VA ZIDA RODAVU"
                Text {
                    anchors.centerIn: parent
                    text: "V"
                    color: Theme.onAccent
                    font.pixelSize: 20
                    font.weight: Theme.weightHeadlineLarge
                }
            }

            TextField {
                id: topSearch
                objectName: "top-global-search"
                width: parent.width - 36 - 14
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 40
                rightPadding: topVoice.width + 8 + (frame.home.searchText.length > 0 ? 36 : 0)
                placeholderText: frame.wide ? "Tüm içeriklerde ara" : Texts.qy("Ara")
                color: Theme.text
                placeholderTextColor: Theme.muted
                font.pixelSize: Theme.bodyLarge
                focus: true
                background: Rectangle {
                    radius: Theme.fieldRadius
                    color: Theme.card
                    border.width: topSearch.activeFocus ? Theme.focusBorder : 0
                    border.color: Theme.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 14
                    text: "⌕"
                    color: Theme.muted
                    font.pixelSize: 18
                }
                VoiceSearchButton {
                    id: topVoice
                    app: frame.app
                    width: 40
                    height: 40
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 2
                    resultHandler: text => {
                        topSearch.text = text
                        results.positionViewAtBeginning()
                        frame.home.setTopSearchText(text)
                    }
                }
                Text {
                    objectName: "top-search-clear"
                    visible: frame.home.searchText.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: topVoice.left
                    anchors.rightMargin: 12
                    text: "✕"
                    color: Theme.muted
                    font.pixelSize: 16
                    ToolTip.text: "Aramayı temizle"
                    TapHandler {
                        onTapped: {
                            topSearch.clear()
                            frame.home.setTopSearchText("")
                        }
                    }
                }
                onTextEdited: {
                    results.positionViewAtBeginning()
                    frame.home.setTopSearchText(text)
                }
                Keys.onEscapePressed: event => {
                    if (text.length > 0) {
                        clear()
                        frame.home.setTopSearchText("")
                        event.accepted = true
                    } else {
                        event.accepted = false
                    }
                }
                Keys.onDownPressed: if (frame.home.searchText.length > 0) results.forceActiveFocus()
                Connections {
                    target: frame.home
                    function onTopSearchCleared() { topSearch.clear() }
                }
            }
        }

        VexaButton {
            id: menuButton
            objectName: "library-menu"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 44
            text: "☰"
            ToolTip.text: "Menü"
            onPressed: mainMenu.open()

            LazyMenu {
                id: mainMenu
                y: menuButton.height
                sourceComponent: MainMenu {
                    largeText: frame.app.largeText
                    onChosen: value => frame.home.chooseMenu(value)
                }
            }
        }
    }

    Rectangle {
        id: strip
        anchors.top: topBar.bottom
        width: parent.width
        height: frame.home.refreshingSources ? 22 : 0
        visible: height > 0
        color: Theme.surface
        Text {
            objectName: "home-refresh-strip"
            anchors.centerIn: parent
            text: "Liste arka planda güncelleniyor…"
            color: Theme.muted
            font.pixelSize: 11
        }
    }

    HomeSideBar {
        id: sideBar
        visible: frame.wide
        home: frame.home
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        width: visible ? 248 : 0
    }

    Item {
        id: body
        anchors.top: strip.bottom
        anchors.left: sideBar.right
        anchors.right: parent.right
        anchors.bottom: bottomBar.top

        HomePage {
            id: homePage
            objectName: "home-page"
            anchors.fill: parent
            visible: frame.home.section === 0
            home: frame.home
            wide: frame.wide
            screenWidth: frame.width
        }

        HomeSectionBody {
            objectName: "home-section-body"
            anchors.fill: parent
            visible: frame.home.section !== 0
            home: frame.home
            app: frame.app
            wide: frame.wide
        }
    }

    HomeBottomBar {
        id: bottomBar
        home: frame.home
        visible: !frame.wide
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? 64 : 0
    }

    Rectangle {
        id: panel
        objectName: "top-search-panel"
        visible: frame.home.searchText.length > 0
        anchors.top: topBar.bottom
        anchors.topMargin: 6
        x: Math.max(frame.wide ? 180 : 16, (frame.width - width) / 2)
        width: Math.min(720, frame.width - (frame.wide ? 180 : 16) - 16)
        height: Math.min(frame.height - topBar.height - 14, results.count === 0 ? 80 : results.contentHeight + 16)
        radius: 18
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline

        Text {
            objectName: "top-search-empty"
            visible: results.count === 0
            anchors.centerIn: parent
            text: "Eşleşen içerik bulunamadı."
            color: Theme.muted
            font.pixelSize: Theme.body
        }

        ListView {
            id: results
            objectName: "smart-search-results"
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            model: frame.home.topResults
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            Keys.onUpPressed: event => {
                if (currentIndex <= 0) {
                    topSearch.forceActiveFocus()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            // The cell is made with the list, its row between frames: a
            // keystroke does not wait for a screen of rows.
            delegate: FocusScope {
                id: cell
                required property var item
                required property string title
                required property string location
                required property bool live
                required property string artworkUri
                required property int index
                width: results.width
                height: 66
                focus: ListView.isCurrentItem

                Loader {
                    anchors.fill: parent
                    focus: true
                    asynchronous: true
                    sourceComponent: PreviewFocus {
                        id: row
                        objectName: "smart-search-result-" + cell.item.id
                        focus: true
                        onPressed: frame.home.chooseTopResult(cell.index)

                        Rectangle {
                            anchors.fill: parent
                            radius: Theme.focusRadius
                            color: row.focused ? Theme.card : "transparent"
                        }
                        Row {
                            anchors.fill: parent
                            anchors.margins: 6
                            spacing: 12
                            Rectangle {
                                width: 42
                                height: 54
                                radius: 10
                                color: Theme.card
                                clip: true
                                Image {
                                    anchors.fill: parent
                                    source: cell.artworkUri.startsWith("http") ? cell.artworkUri : ""
                                    asynchronous: true
                                    sourceSize.width: 84
                                    fillMode: Image.PreserveAspectCrop
                                }
                                Text {
                                    anchors.centerIn: parent
                                    visible: cell.artworkUri.length === 0
                                    text: cell.live ? "▣" : "◧"
                                    font.pixelSize: 18
                                    color: Theme.muted
                                }
                            }
                            Column {
                                width: parent.width - 42 - 12 - 30 - 12
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    text: cell.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.text
                                    font.pixelSize: Theme.body
                                    font.weight: Theme.weightMedium
                                }
                                Text {
                                    width: parent.width
                                    text: cell.location
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.muted
                                    font.pixelSize: Theme.bodySmall
                                }
                            }
                            // The interface font has no circled "i": the icon file draws it.
                            Item {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18
                                height: 18
                                Text {
                                    anchors.centerIn: parent
                                    visible: cell.live
                                    text: "▶"
                                    color: Theme.muted
                                    font.pixelSize: 18
                                }
                                Image {
                                    anchors.fill: parent
                                    visible: !cell.live
                                    source: visible ? "qrc:/qt/qml/Vexa/assets/icons/info.svg" : ""
                                    sourceSize: Qt.size(36, 36)
                                    opacity: 0.6
                                }
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.outline
                            opacity: 0.5
                        }
                    }
                }
            }
        }
    }
}
