pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// A paragraph's plain icon button: a symbol without frame or fill, whose
// help text is both its tooltip and its spoken name. Tab reaches it.
PressButton {
    id: root
    property string symbol
    property real symbolSize: 12
    property int symbolWeight: Font.Normal
    property color symbolColor: Design.colors.secondaryText
    property string help

    implicitWidth: 22
    implicitHeight: 22
    focusPolicy: Qt.TabFocus
    pressedScale: 0.9
    focusRingRadius: 11
    Accessible.role: Accessible.Button
    Accessible.name: root.help
    ToolTip.visible: root.hovered && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 500
    contentItem: Item {
        MurmurSymbol {
            anchors.centerIn: parent
            name: root.symbol
            size: root.symbolSize
            font.weight: root.symbolWeight
            color: root.symbolColor
        }
    }
}
