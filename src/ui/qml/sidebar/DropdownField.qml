pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// The closed field of the settings' dropdowns: an optional symbol, the
// current choice and the chevron on a framed card. No button look: a click
// anywhere, Space or Return, and the screen reader's press toggle the list.
FocusScope {
    id: root
    property string symbol
    property string text
    property string chevronSymbol: "chevron.down"
    property bool singleLine: false
    property string accessibleName
    property string accessibleValue
    signal toggled()

    implicitHeight: content.implicitHeight + 20
    implicitWidth: content.implicitWidth + 28
    activeFocusOnTab: root.enabled
    Keys.onSpacePressed: root.toggled()
    Keys.onReturnPressed: root.toggled()
    Keys.onEnterPressed: root.toggled()
    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.description: root.accessibleValue
    Accessible.onPressAction: root.toggled()

    SurfaceShape {
        anchors.fill: parent
        radius: 10
        fill: Design.colors.cardBackground
        hairline: Design.colors.subtleBorder
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10
        MurmurSymbol {
            objectName: "dropdownFieldSymbol"
            visible: root.symbol.length > 0
            name: root.symbol
            size: 14
            font.weight: Font.Normal
            color: Design.colors.secondaryText
        }
        Text {
            objectName: "dropdownFieldText"
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Design.colors.primaryText
            wrapMode: root.singleLine ? Text.NoWrap : Text.Wrap
            elide: root.singleLine ? Text.ElideRight : Text.ElideNone
            maximumLineCount: root.singleLine ? 1 : 1000
            Accessible.ignored: true
        }
        MurmurSymbol {
            objectName: "dropdownFieldChevron"
            name: root.chevronSymbol
            size: 12
            font.weight: Font.Medium
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
        }
    }
    TapHandler {
        enabled: root.enabled
        onTapped: {
            root.forceActiveFocus(Qt.MouseFocusReason)
            root.toggled()
        }
    }
    FocusRing {
        target: root
        cornerRadius: 10
        visible: root.activeFocus
    }
}
