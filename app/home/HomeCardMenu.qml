import QtQuick
import QtQuick.Controls
import Vexa

// "İzleme seçenekleri" of a continue-watching card.
Menu {
    id: menu

    signal restart
    signal removeEntry

    MenuItem {
        text: "Baştan başlat"
        onTriggered: menu.restart()
    }
    MenuItem {
        text: "Raftan kaldır"
        onTriggered: menu.removeEntry()
    }
}
