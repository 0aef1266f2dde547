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
        // Anchored rather than in a RowLayout: Qt 6.4's layouts keep a
        // wrapping title's height from an earlier, narrower width, which left
        // the control far below a title that the first layout had wrapped.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(rowTitle.implicitHeight, toggle.implicitHeight)
            Text {
                id: rowTitle
                objectName: "settingsRowTitle"
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Design.colors.primaryText
                Accessible.ignored: true
            }
            MurmurSwitch {
                id: toggle
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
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
