pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Murmurscribe.Design

// One destination of the sidebar: symbol, title, for AI the beta badge and
// for Home the chevron of the history filters below it. The selection fill
// is the sidebar's highlight behind the row; the row draws only its hover.
T.AbstractButton {
    id: root
    property string title
    property string symbolName
    property bool isBeta: false
    property bool hasChevron: false
    property bool isSelected: false
    property bool hasExpandedChildren: false
    property string betaText
    property string tooltipText
    readonly property bool emphasized: root.isSelected || root.hasExpandedChildren || root.hovered
    readonly property bool showsHoverFill: root.hovered && !root.isSelected

    implicitWidth: 200
    implicitHeight: content.implicitHeight + 20
    leftPadding: 12
    rightPadding: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: root.enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.tooltipText.length > 0
    ToolTip.text: root.tooltipText

    background: Rectangle {
        objectName: "sidebarRowHoverFill"
        radius: 6
        antialiasing: true
        color: root.showsHoverFill ? Design.colors.hoverFill : "transparent"
        Behavior on color {
            ColorAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }
    // Beside the deferred content item rather than in it, so that its ids
    // may be named.
    Row {
        id: content
        x: root.leftPadding
        width: root.availableWidth
        height: root.height
        spacing: 12
        MurmurSymbol {
            objectName: "sidebarRowSymbol"
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            name: root.symbolName
            size: 16
            font.weight: Font.Medium
            color: root.emphasized ? Design.colors.primaryText : Design.colors.secondaryText
        }
        Text {
            id: title
            objectName: "sidebarRowTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, content.width - 32 - (badge.visible ? badge.width + 12 : 0)
                            - (chevron.visible ? chevron.width + 12 : 0))
            text: root.title
            color: root.emphasized ? Design.colors.primaryText : Design.colors.secondaryText
            font.pixelSize: 14
            font.weight: root.isSelected || root.hasExpandedChildren ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        BetaBadge {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isBeta
            style: BetaBadge.Inline
            text: root.betaText
        }
    }
    MurmurSymbol {
        id: chevron
        objectName: "sidebarRowChevron"
        anchors.right: parent.right
        anchors.rightMargin: root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasChevron
        name: "chevron.right"
        size: 10
        color: Design.colors.tertiaryText
        rotation: root.hasExpandedChildren ? 90 : 0
        Behavior on rotation {
            NumberAnimation {
                duration: Tokens.springAnimation.duration
                easing: Tokens.springAnimation.easing
            }
        }
    }

    FocusRing {
        target: root
        cornerRadius: 6
        visible: root.visualFocus
    }
}
