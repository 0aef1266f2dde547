pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Recycle Bin's header, the list of its notes or its empty state. The
// dialogs are the view model's.
Rectangle {
    id: root
    required property RecycleBinViewModel viewModel
    color: Design.colors.appBackground

    Item {
        id: header
        objectName: "recycleBinHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(headerTexts.implicitHeight, emptyButton.visible ? emptyButton.implicitHeight : 0) + 32

        Column {
            id: headerTexts
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: emptyButton.visible ? emptyButton.left : parent.right
            anchors.rightMargin: emptyButton.visible ? 16 : 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                objectName: "recycleBinRetention"
                width: parent.width
                text: root.viewModel.retentionText
                font.pixelSize: 13
                color: Design.colors.secondaryText
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Text {
                objectName: "recycleBinCount"
                width: parent.width
                visible: !root.viewModel.isEmpty
                text: root.viewModel.countText
                font.pixelSize: 11
                color: Design.colors.secondaryText
                Accessible.name: text
            }
        }

        RecycleBinActionButton {
            id: emptyButton
            objectName: "recycleBinEmptyButton"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.viewModel.isEmpty
            enabled: root.viewModel.canEmpty
            text: root.viewModel.emptyTitle
            systemImage: "trash"
            isDestructive: true
            onClicked: root.viewModel.emptyRecycleBin()
        }
    }

    Rectangle {
        id: divider
        objectName: "recycleBinDivider"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Design.colors.divider
    }

    ListView {
        id: list
        objectName: "recycleBinList"
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !root.viewModel.isEmpty
        clip: true
        model: root.viewModel.messages
        spacing: 10
        topMargin: 20
        bottomMargin: 20
        leftMargin: 20
        rightMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "recycleBinScrollBar"
            policy: ScrollBar.AlwaysOn
            visible: list.contentHeight > list.height
        }
        delegate: RecycleBinMessageRow {
            width: ListView.view.width - 40
            viewModel: root.viewModel
        }
    }

    Column {
        objectName: "recycleBinEmptyState"
        visible: root.viewModel.isEmpty
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred in the space below the divider.
        y: divider.y + divider.height + (root.height - divider.y - divider.height - height) / 2
        spacing: 14

        MurmurSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "trash"
            size: 34
            font.weight: Font.Light
            color: Design.colors.tertiaryText
        }
        Text {
            objectName: "recycleBinEmptyStateText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.viewModel.emptyStateText
            font.pixelSize: 16
            font.weight: Font.Medium
            color: Design.colors.primaryText
            Accessible.name: text
        }
    }
}
