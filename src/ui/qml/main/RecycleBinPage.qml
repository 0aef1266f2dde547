pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Recycle Bin as a full page of the settings window: a back bar over
// the bin. The back button is the only way back to the settings.
Rectangle {
    id: root
    required property RecycleBinViewModel viewModel
    signal back()

    objectName: "recycleBinPage"
    color: Design.colors.appBackground

    // Each visit reads the bin, the days left and the audio files afresh.
    onVisibleChanged: {
        if (root.visible)
            root.viewModel.refresh()
    }
    Component.onCompleted: {
        if (root.visible)
            root.viewModel.refresh()
    }

    Item {
        id: backBar
        objectName: "recycleBinBackBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 16 + backButton.implicitHeight + 10

        PressButton {
            id: backButton
            objectName: "recycleBinBackButton"
            x: 20
            y: 16
            text: root.viewModel.backTitle
            Accessible.name: root.viewModel.backTitle
            onClicked: root.back()

            contentItem: Row {
                spacing: 4
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.left"
                    size: 13
                    font.weight: Font.DemiBold
                    color: Design.colors.primaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.backTitle
                    font.pixelSize: 13
                    color: Design.colors.primaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    RecycleBinView {
        objectName: "recycleBinView"
        anchors.top: backBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        viewModel: root.viewModel
    }
}
