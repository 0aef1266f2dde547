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
        // Anchored rather than in a RowLayout: Qt 6.4's layouts keep a
        // wrapping title's height from an earlier, narrower width, which left
        // the control far below a title that the first layout had wrapped.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(rowTitle.implicitHeight, picker.implicitHeight)
            Text {
                id: rowTitle
                objectName: "settingsRowTitle"
                anchors.left: parent.left
                anchors.right: picker.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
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
                width: 160
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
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
