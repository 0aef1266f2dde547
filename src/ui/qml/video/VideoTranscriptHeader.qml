pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The head of the video page's cue list: "Subtitle", the number of cues
// and the toggle of the transcript search, 20 points in from either side.
Item {
    id: root
    required property VideoTranscriptSearch search
    required property int cueCount

    objectName: "videoTranscriptHeader"
    implicitHeight: Math.max(title.implicitHeight, toggle.implicitHeight)

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            id: title
            objectName: "videoTranscriptTitle"
            text: VideoTranscriptSearchTexts.title
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Design.colors.messageText
        }
        Text {
            objectName: "videoTranscriptCueCount"
            anchors.baseline: title.baseline
            text: VideoTranscriptSearchTexts.cueCount(root.cueCount)
            font.pixelSize: 13
            color: Design.colors.secondaryText
        }
    }

    PressButton {
        id: toggle
        objectName: "videoTranscriptSearchToggle"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        padding: 3
        pressedScale: 0.9
        // A click leaves the keyboard where it was: taken from the search
        // field, it would close a blank search just before the toggle opens
        // it again.
        focusPolicy: Qt.TabFocus
        Accessible.name: VideoTranscriptSearchTexts.searchHelp
        Accessible.checkable: true
        Accessible.checked: root.search.isTranscriptSearchVisible
        ToolTip.visible: toggle.hovered
        ToolTip.text: VideoTranscriptSearchTexts.searchHelp
        ToolTip.delay: 500
        contentItem: MurmurSymbol {
            name: "magnifyingglass"
            size: 12
            font.weight: Font.Medium
            color: root.search.isTranscriptSearchVisible ? Design.colors.primaryText : Design.colors.secondaryText
        }
        onClicked: root.search.toggleTranscriptSearch()
    }
}
