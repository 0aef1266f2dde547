pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A setting with a switch: the title and the switch on the first line, the
// description under them only when there is one. Flipping only reports the
// new state; the page writes it where `isOn` comes from and reacts there.
Item {
    id: root
    property string title
    property string description
    property bool isOn
    // Off while the page itself moves the switch to what the system reports.
    property bool animated: true
    signal toggled(bool isOn)

    objectName: "settingsToggleRow"
    implicitWidth: column.implicitWidth + 40
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "settingsRowTitle"
                Layout.fillWidth: true
                // Qt 6.4's RowLayout places its items for the title's height
                // at its widest wrapping and does not place them again when a
                // wider row unwraps it; a width of its own keeps the title's
                // natural width out of the layout's sums.
                Layout.preferredWidth: 1
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Design.colors.primaryText
                Accessible.ignored: true
            }
            MurmurSwitch {
                id: toggle
                objectName: "settingsToggleSwitch"
                accessibleName: root.title
                animated: root.animated
                checked: root.isOn
                onToggled: {
                    const wanted = toggle.checked
                    // Keep showing the bound state; the owner's write brings the new one.
                    toggle.checked = Qt.binding(() => root.isOn)
                    root.toggled(wanted)
                }
            }
        }
        SettingsRowDescription {
            text: root.description
        }
    }
}
