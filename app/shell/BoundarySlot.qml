import QtQuick

// Where the parental boundary goes around the navigator; until then it only
// holds its content.
Item {
    default property alias content: inner.data

    Item {
        id: inner
        anchors.fill: parent
    }
}
