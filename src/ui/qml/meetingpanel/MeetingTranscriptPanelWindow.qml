pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels as VM

// The live panel's window: the window manager's frame around the root view.
Window {
    id: window
    required property VM.MeetingTranscriptMiniView viewModel
    objectName: "meetingTranscriptPanelWindow"
    width: 400
    height: 520
    minimumWidth: 400
    minimumHeight: 380
    color: LivePanelStyle.background(Design.colors)

    MeetingTranscriptMiniView {
        anchors.fill: parent
        viewModel: window.viewModel
    }
}
