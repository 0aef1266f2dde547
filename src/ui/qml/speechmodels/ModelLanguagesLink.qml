pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A model card's small languages link: its title and a chevron, secondary
// text that turns primary under the pointer. The whole row is the hit area.
T.AbstractButton {
    id: root
    property string title
    signal activated()

    objectName: "modelCardLanguagesLink"
    padding: 0
    implicitWidth: root.implicitContentWidth
    implicitHeight: root.implicitContentHeight
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: root.enabled ? 1 : 0.4
    readonly property color labelColor: root.hovered && root.enabled ? Design.colors.primaryText
                                                                     : Design.colors.secondaryText
    onClicked: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()
    Accessible.role: Accessible.Link
    Accessible.name: root.title

    contentItem: Row {
        spacing: 2
        Text {
            objectName: "modelLanguagesLinkTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: root.labelColor
        }
        MurmurSymbol {
            objectName: "modelLanguagesLinkChevron"
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 8
            font.weight: Font.DemiBold
            color: root.labelColor
        }
    }

    FocusRing {
        target: root
        cornerRadius: 4
        visible: root.visualFocus
    }
}
