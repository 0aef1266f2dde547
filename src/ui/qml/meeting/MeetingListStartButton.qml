pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The meeting list's manual meeting start: a secondary button on the window
// background, shown where meeting recording exists and enabled while a
// start is possible. Absent, it takes no space in a column.
SecondaryButton {
    id: root
    // The manual start's model: the process's one as the main window hands
    // it down, or one a test or a preview injects. None: no button.
    property MeetingManualStartModel model: null

    objectName: "meetingListStartButton"
    visible: root.model !== null && root.model.isAvailable
    enabled: root.model !== null && root.model.canStart
    size: PrimaryButton.Regular
    surface: SecondaryButton.Ground
    isDestructive: false
    fillsWidth: false
    text: root.model ? root.model.text : ""
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    onClicked: root.model.start()

    // No ids inside: Qt Quick Controls create it late, and an id would make
    // it be created at once.
    contentItem: Row {
        spacing: 6
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "video.fill"
            size: 11
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
        }
        Text {
            objectName: "meetingListStartLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font.pixelSize: root.metrics.fontSize
            font.weight: Font.Medium
            color: Design.colors.primaryText
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
