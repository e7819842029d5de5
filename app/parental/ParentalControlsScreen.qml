import QtQuick
import QtQuick.Controls
import Vexa

// The parental settings: create a PIN, open with it, then manage protection,
// the child view and the locks of sources, categories, series and items.
FocusScope {
    id: root
    objectName: "parental-controls"

    required property VexaPlayerAppState app

    ParentalControlsScreenState {
        id: screen
    }

    readonly property int body: screen.body

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: "Ebeveyn denetimi"

        ParentalIconButton {
            objectName: "parental-lock-now"
            visible: root.body !== ParentalControlsScreenState.NoRecord
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            icon: "lock"
            toolTip: "Şimdi kilitle"
            onPressed: screen.lockNow()
        }
    }

    Column {
        objectName: "parental-no-record"
        visible: root.body === ParentalControlsScreenState.NoRecord
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 22

        ShapeIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "family"
            color: Theme.accent
            size: 54
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Liste, kategori ve içerikleri PIN ile koruyun. Çocuk görünümünde yalnız izin verdiğiniz kategoriler gösterilir."
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            lineHeight: 1.25
        }

        IconTextButton {
            objectName: "parental-create-pin"
            anchors.horizontalCenter: parent.horizontalCenter
            focus: root.body === ParentalControlsScreenState.NoRecord
            filled: true
            icon: "key"
            text: "PIN oluştur"
            enabled: !screen.busy
            onPressed: screen.createPin()
        }
    }

    IconTextButton {
        objectName: "parental-unlock"
        visible: root.body === ParentalControlsScreenState.Locked
        anchors.centerIn: parent
        focus: root.body === ParentalControlsScreenState.Locked
        filled: true
        icon: "lock-open"
        text: "Ebeveyn PIN’i ile aç"
        enabled: !screen.busy
        onPressed: screen.unlock()
    }

    ParentalManageView {
        objectName: "parental-manage"
        visible: root.body === ParentalControlsScreenState.Manage
        focus: visible
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 960)
        screen: screen
    }

    ParentalNotice {
        text: screen.notice
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            Navigator.back()
            event.accepted = true
        }
    }
}
