pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// The warning shown while dictation by a held key is on but the keyboard
// cannot be watched: what is missing, why it is needed, and a button.
RowLayout {
    id: root
    property string title
    property string description
    property string buttonText
    signal openSettings

    objectName: "permissionWarningView"
    Layout.fillWidth: true
    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title

    Item {
        Layout.preferredWidth: 24
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: icon.implicitHeight
        Accessible.ignored: true
        MurmurSymbol {
            id: icon
            objectName: "permissionWarningIcon"
            anchors.centerIn: parent
            name: "exclamationmark.triangle.fill"
            size: 15
            color: Qt.rgba(1.0, 0.584, 0.0, 0.85)
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "permissionWarningTitle"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Design.colors.primaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title
        }
        Text {
            objectName: "permissionWarningDescription"
            Layout.fillWidth: true
            text: root.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.description
        }
    }
    PrimaryButton {
        objectName: "permissionWarningButton"
        Layout.leftMargin: 12
        size: PrimaryButton.Compact
        text: root.buttonText
        Accessible.name: root.buttonText
        onClicked: root.openSettings()
    }
}
