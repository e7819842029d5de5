import QtQuick
import QtQuick.Controls
import Vexa

// The asking page of the legal gate: the introduction, the three documents,
// the check box and the accept and refuse buttons.
FocusScope {
    id: root

    required property PreviewLegalGateState gate
    readonly property bool compact: width < 750 || height < 500
    readonly property var controls: [terms, privacy, copyright, agree, accept, refuse]

    function showControl(control) {
        if (!root.gate.keyboardNavigation || !root.compact)
            return
        const top = control.mapToItem(page.contentItem, 0, 0).y
        if (top < page.contentY)
            page.contentY = Math.max(0, top - 16)
        else if (top + control.height > page.contentY + page.height)
            page.contentY = Math.min(page.contentHeight - page.height, top + control.height - page.height + 16)
    }

    Keys.onPressed: event => {
        const focused = root.controls.findIndex(control => control.activeFocus)
        const next = root.gate.navigate(focused, event.key)
        if (next < 0)
            return
        root.controls[next].forceActiveFocus()
        event.accepted = true
    }

    Flickable {
        id: page
        anchors.fill: parent
        contentWidth: width
        contentHeight: root.compact ? content.implicitHeight + 64 : height
        interactive: root.compact
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: root.compact ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: content
            x: Math.max(24, (page.width - width) / 2)
            y: root.compact ? 32 : Math.max(32, (page.height - childrenRect.height) / 2)
            width: Math.min(page.width - 48, 880)
            height: root.compact ? implicitHeight : page.height - 64
            spacing: 18

            Text {
                id: heading
                objectName: "legal-heading"
                width: parent.width
                wrapMode: Text.Wrap
                text: root.gate.heading
                color: Theme.text
                font.pixelSize: Theme.headlineMedium
                font.weight: Theme.weightHeadlineLarge
            }

            Text {
                id: versionLine
                objectName: "legal-version"
                width: parent.width
                wrapMode: Text.Wrap
                text: root.gate.versionLine
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }

            Rectangle {
                id: introBox
                width: parent.width
                height: root.compact ? introText.implicitHeight + 40
                                     : Math.min(introText.implicitHeight + 40,
                                                Math.max(120, content.height - heading.height - versionLine.height
                                                         - documents.height - agree.height - actions.height
                                                         - errorText.height - content.spacing * 6))
                radius: Theme.cardRadius
                color: Theme.card

                Flickable {
                    id: introScroll
                    anchors.fill: parent
                    anchors.margins: 20
                    contentHeight: introText.implicitHeight
                    interactive: !root.compact
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.vertical: ScrollBar {}

                    Text {
                        id: introText
                        objectName: "legal-introduction"
                        width: introScroll.width - 12
                        wrapMode: Text.Wrap
                        text: root.gate.introduction
                        color: Theme.text
                        lineHeight: 1.25
                        font.pixelSize: Theme.bodyLarge
                    }
                }
            }

            Flow {
                id: documents
                width: parent.width
                spacing: 12

                VexaButton {
                    id: terms
                    objectName: "legal-terms"
                    text: root.gate.documentButtons[0].label
                    focus: true
                    onPressed: root.gate.openDocument(root.gate.documentButtons[0].key)
                    onActiveFocusChanged: if (activeFocus) root.showControl(this)
                }
                VexaButton {
                    id: privacy
                    objectName: "legal-privacy"
                    text: root.gate.documentButtons[1].label
                    onPressed: root.gate.openDocument(root.gate.documentButtons[1].key)
                    onActiveFocusChanged: if (activeFocus) root.showControl(this)
                }
                VexaButton {
                    id: copyright
                    objectName: "legal-copyright"
                    text: root.gate.documentButtons[2].label
                    onPressed: root.gate.openDocument(root.gate.documentButtons[2].key)
                    onActiveFocusChanged: if (activeFocus) root.showControl(this)
                }
            }

            PreviewFocus {
                id: agree
                objectName: "legal-agree"
                width: parent.width
                implicitHeight: agreeText.implicitHeight + 24
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: root.gate.agreed
                Accessible.name: root.gate.checkLabel
                onPressed: root.gate.toggleAgreed()
                onActiveFocusChanged: if (activeFocus) root.showControl(this)

                Text {
                    id: agreeText
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    text: root.gate.checkLabel
                    color: Theme.text
                    font.pixelSize: Theme.bodyLarge
                }
            }

            Flow {
                id: actions
                width: parent.width
                spacing: 12

                VexaButton {
                    id: accept
                    objectName: "legal-accept"
                    text: root.gate.acceptLabel
                    filled: root.gate.agreed
                    dimmed: !root.gate.agreed
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onPressed: root.gate.accept()
                    onActiveFocusChanged: if (activeFocus) root.showControl(this)
                }
                Text {
                    objectName: "legal-agree-note"
                    visible: !root.gate.agreed
                    height: accept.height
                    verticalAlignment: Text.AlignVCenter
                    text: root.gate.agreeNote
                    color: Theme.muted
                    font.pixelSize: Theme.body
                }
                VexaButton {
                    id: refuse
                    objectName: "legal-refuse"
                    text: root.gate.refuseLabel
                    onPressed: root.gate.exit()
                    onActiveFocusChanged: if (activeFocus) root.showControl(this)
                }
            }

            Text {
                id: errorText
                objectName: "legal-error"
                width: parent.width
                visible: root.gate.error.length > 0
                height: visible ? implicitHeight : 0
                wrapMode: Text.Wrap
                text: root.gate.error
                color: Theme.error
                font.pixelSize: Theme.body
            }
        }
    }
}
