pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// The kit's text field: a rounded fill with a hairline that becomes a
// 2-point primary-colour border while the field has focus (no system focus
// ring). Size and weight of the font come from the surroundings.
T.TextField {
    id: root
    property bool monospaced: false
    property color fill: Design.colors.cardBackground
    property real fieldHeight: 32

    implicitWidth: Math.max(root.implicitBackgroundWidth + root.leftInset + root.rightInset,
                            root.contentWidth + root.leftPadding + root.rightPadding, 120)
    implicitHeight: root.fieldHeight
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    Binding on font.family {
        when: root.monospaced
        value: "monospace"
        restoreMode: Binding.RestoreBindingOrValue
    }
    color: Design.colors.primaryText
    placeholderTextColor: Design.colors.tertiaryText
    selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
    selectedTextColor: Design.colors.primaryText
    opacity: root.enabled ? 1 : 0.4

    // The template draws no placeholder of its own.
    Text {
        objectName: "fieldPlaceholder"
        x: root.leftPadding
        y: root.topPadding
        width: Math.max(0, root.width - root.leftPadding - root.rightPadding)
        height: Math.max(0, root.height - root.topPadding - root.bottomPadding)
        visible: root.length === 0 && root.preeditText.length === 0 && root.placeholderText.length > 0
        text: root.placeholderText
        font: root.font
        color: root.placeholderTextColor
        verticalAlignment: root.verticalAlignment
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        objectName: "fieldBackground"
        implicitHeight: root.fieldHeight
        radius: 10
        antialiasing: true
        color: root.fill
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? Design.colors.primaryText : Design.colors.subtleBorder
    }
}
