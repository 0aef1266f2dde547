pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A model card's icon-only trailing button. The whole 44 × 32 box is the hit
// area, so a click beside the symbol counts too. The texts arrive localised.
PressButton {
    id: root
    property string systemImage
    property string help
    property color tint: Design.colors.primaryText
    property bool disabled: false
    property string subject
    signal activated

    objectName: "modelCardSlotButton"
    implicitWidth: 44
    implicitHeight: 32
    width: 44
    height: 32
    padding: 0
    pressedScale: 0.96
    // Disabled through `enabled` so that clicks and hover stop together.
    enabled: !root.disabled
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: ModelCardSlotTexts.accessibilityLabel(root.help, root.subject)
    ToolTip.visible: root.hovered && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 500
    onClicked: root.activated()

    // Transparent but present, so the press style has a full-size target.
    background: Item {
        implicitWidth: 44
        implicitHeight: 32
    }
    contentItem: Item {
        implicitWidth: 44
        implicitHeight: 32
        MurmurSymbol {
            objectName: "modelCardSlotButtonFace"
            anchors.centerIn: parent
            name: root.systemImage
            size: 18
            font.weight: Font.Normal
            color: root.disabled ? Design.colors.withOpacity(Design.colors.secondaryText, 0.4) : root.tint
            opacity: root.hovered && !root.disabled ? 0.75 : 1
        }
    }
}
