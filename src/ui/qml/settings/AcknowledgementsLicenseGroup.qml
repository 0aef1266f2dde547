pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murmurscribe.Design

// One licence text behind a disclosure: collapsed at first, Space or a click
// on its title opens it; any number can be open at once.
ColumnLayout {
    id: root
    property string title
    property string licenseText
    property bool expanded: false
    objectName: "acknowledgementsLicense"
    spacing: 0

    T.AbstractButton {
        id: toggle
        objectName: "acknowledgementsLicenseToggle"
        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        implicitHeight: toggle.implicitContentHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.checkable: true
        Accessible.checked: root.expanded
        onClicked: root.expanded = !root.expanded
        contentItem: RowLayout {
            spacing: 6
            MurmurSymbol {
                name: root.expanded ? "chevron.down" : "chevron.right"
                size: 10
                color: Design.colors.secondaryText
            }
            Text {
                objectName: "acknowledgementsLicenseTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.primaryText
            }
        }
        FocusRing {
            target: toggle
            visible: toggle.visualFocus
            anchors.margins: -2
        }
    }
    TextEdit {
        objectName: "acknowledgementsLicenseText"
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        visible: root.expanded
        text: root.expanded ? root.licenseText : ""
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        activeFocusOnPress: false
        font.family: "monospace"
        font.pixelSize: 11
        color: Design.colors.secondaryText
        selectionColor: Design.colors.withOpacity(Design.colors.secondaryText, 0.3)
        Accessible.role: Accessible.StaticText
        Accessible.name: root.title
    }
}
