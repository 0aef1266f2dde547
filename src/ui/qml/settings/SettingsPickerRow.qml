pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design

// A setting with a pop-up menu: the title and a 160-point picker on the
// first line, the description under them only when there is one. `options`
// holds one entry per choice, its shown text under `textRole` and the value
// it stands for under `valueRole`; a choice only reports the value.
Item {
    id: root
    property string title
    property string description
    // A script array of plain objects, so the current choice can be found
    // before the picker has built its delegates.
    property var options: []
    property string textRole: "text"
    property string valueRole: "value"
    property var selection
    signal selected(var value)

    function selectedIndex(): int {
        return root.options.findIndex(option => option[root.valueRole] === root.selection)
    }

    objectName: "settingsPickerRow"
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
            ComboBox {
                id: picker
                objectName: "settingsPicker"
                Layout.preferredWidth: 160
                model: root.options
                textRole: root.textRole
                valueRole: root.valueRole
                currentIndex: root.selectedIndex()
                focusPolicy: Qt.StrongFocus
                Accessible.name: root.title
                onActivated: (index) => {
                    const value = picker.valueAt(index)
                    picker.currentIndex = Qt.binding(() => root.selectedIndex())
                    root.selected(value)
                }

                FocusRing {
                    target: picker
                    visible: picker.visualFocus
                }
            }
        }
        SettingsRowDescription {
            text: root.description
        }
    }
}
