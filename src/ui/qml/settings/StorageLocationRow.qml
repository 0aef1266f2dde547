pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// Where the library lives: the label over the path (a click on the path, or
// the folder button, shows the folder in the file manager), and the button
// that moves the library to another folder.
Item {
    id: root
    required property StorageSectionViewModel viewModel

    objectName: "storageLocationRow"
    implicitHeight: row.implicitHeight + 28

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12
        MurmurSymbol {
            Layout.preferredWidth: 24
            Layout.alignment: Qt.AlignVCenter
            name: "folder.fill"
            size: 16
            color: Design.colors.primaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: root.viewModel.locationTitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Design.colors.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "storagePathText"
                Layout.fillWidth: true
                text: root.viewModel.pathText
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideMiddle
                font.pixelSize: 12
                color: pathHover.hovered ? Design.colors.primaryText : Design.colors.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                HoverHandler {
                    id: pathHover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: root.viewModel.openLibraryInFinder()
                }
            }
        }
        PressButton {
            id: openFolder
            objectName: "storageOpenFolderButton"
            Layout.alignment: Qt.AlignVCenter
            padding: 2
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.openFolderTitle
            Basic.ToolTip.visible: openFolder.hovered
            Basic.ToolTip.text: root.viewModel.openFolderTitle
            Basic.ToolTip.delay: 500
            onClicked: root.viewModel.openLibraryInFinder()
            contentItem: MurmurSymbol {
                name: "folder"
                size: 14
                font.weight: Font.Normal
                color: Design.colors.secondaryText
            }
        }
        StorageChangeButton {
            objectName: "storageLocationChange"
            Layout.alignment: Qt.AlignVCenter
            text: root.viewModel.changeTitle
            disabledReason: root.viewModel.changeFolderTooltip
            buttonEnabled: root.viewModel.canChangeFolder
            onClicked: root.viewModel.changeLibraryFolder()
        }
    }
}
