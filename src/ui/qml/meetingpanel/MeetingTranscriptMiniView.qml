// Not "ComponentBehavior: Bound": Qt 6.4's Loader refuses a bound inline
// component here ("Cannot instantiate bound component outside its creation
// context"), and the list must be made afresh with its scroll state; the
// list's inputs reach it through bindings instead.
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels as VM

// The live panel's content: header, capture status, the list, the markers
// and, while the meeting records, the marker controls, stacked without
// spacing on the panel's background.
Rectangle {
    id: root
    required property VM.MeetingTranscriptMiniView viewModel
    readonly property bool recording: root.viewModel.phase === 0

    objectName: "meetingTranscriptMiniView"
    implicitWidth: 400
    implicitHeight: 520
    color: LivePanelStyle.background(Design.colors)

    // A click on the background takes the keyboard focus for the panel, so
    // Tab and the marker shortcut work there; the controls above it act on
    // their own click.
    TapHandler {
        objectName: "meetingPanelBackgroundTap"
        onTapped: {
            const panel = root.Window.window
            if (panel)
                panel.requestActivate()
            root.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: header
            objectName: "meetingPanelHeader"
            Layout.fillWidth: true
            implicitHeight: root.viewModel.headerHeight + 2 * root.viewModel.headerVerticalPadding

            RowLayout {
                id: headerRow
                objectName: "meetingPanelHeaderRow"
                x: root.viewModel.headerLeadingPadding
                y: root.viewModel.headerVerticalPadding
                width: header.width - root.viewModel.headerLeadingPadding - root.viewModel.headerTrailingPadding
                height: root.viewModel.headerHeight
                spacing: 10

                Text {
                    id: name
                    objectName: "meetingPanelName"
                    // Rounded up: a shaped right-to-left name measures a
                    // fraction narrower than it draws and would elide.
                    readonly property real naturalWidth: Math.ceil(name.implicitWidth) + 1
                    Layout.fillWidth: true
                    Layout.preferredWidth: name.naturalWidth
                    Layout.maximumWidth: name.naturalWidth
                    text: root.viewModel.meetingName
                    // A page title named the meeting: never markup.
                    textFormat: Text.PlainText
                    font: LivePanelStyle.titleFont
                    color: LivePanelStyle.primaryText(Design.colors)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 4
                }
                Row {
                    objectName: "meetingPanelRecordingGroup"
                    visible: root.recording
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.viewModel.recordingLabel
                    Accessible.description: root.viewModel.durationText
                    BreathingDot {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 7
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        objectName: "meetingPanelDuration"
                        text: root.viewModel.durationText
                        textFormat: Text.PlainText
                        font: LivePanelStyle.durationFont
                        color: LivePanelStyle.primaryText(Design.colors)
                        Accessible.ignored: true
                    }
                }
                LivePanelHeaderStopButton {
                    visible: root.recording
                    onTriggered: root.viewModel.stop()
                }
                Text {
                    objectName: "meetingPanelFrozenDuration"
                    visible: !root.recording
                    text: root.viewModel.durationText
                    textFormat: Text.PlainText
                    font: LivePanelStyle.durationFont
                    color: LivePanelStyle.secondaryText(Design.colors)
                }
            }
        }

        MeetingCaptureStatusSection {
            Layout.fillWidth: true
            captureManager: root.viewModel.captureManager
            isSilent: root.viewModel.isSilent
            transcriptLag: root.viewModel.transcriptLag
            phase: root.viewModel.phase
            storageProblem: root.viewModel.storageProblem
            grantRequester: root.viewModel.grantRequester
        }
        LivePanelHairline {
            Layout.fillWidth: true
        }

        // The preview when one runs, even over a transcript that holds
        // segments; each list starts with its own scroll state.
        Loader {
            id: list
            objectName: "meetingPanelList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: root.viewModel.showsPreview ? previewList : transcriptList
        }
        Component {
            id: previewList
            MeetingLivePreviewList {}
        }
        Component {
            id: transcriptList
            MeetingLiveTranscriptList {}
        }
        Binding {
            target: list.item
            when: root.viewModel.showsPreview && list.item !== null
            property: "feed"
            value: root.viewModel.previewFeed
        }
        Binding {
            target: list.item
            when: root.viewModel.showsPreview && list.item !== null
            property: "tail"
            value: root.viewModel.previewTail
        }
        Binding {
            target: list.item
            when: !root.viewModel.showsPreview && list.item !== null
            property: "transcript"
            value: root.viewModel.transcript
        }
        Binding {
            target: list.item
            when: list.item !== null
            property: "phase"
            value: root.viewModel.phase
        }
        Binding {
            target: list.item
            when: list.item !== null
            property: "services"
            value: root.viewModel.listServices
        }

        LivePanelHairline {
            objectName: "meetingMarkersHairline"
            Layout.fillWidth: true
            visible: root.viewModel.hasMarkers
        }
        MeetingMarkersRow {
            Layout.fillWidth: true
            visible: root.viewModel.hasMarkers
            viewModel: root.viewModel
        }

        LivePanelHairline {
            objectName: "meetingMarkerControlsHairline"
            Layout.fillWidth: true
            visible: root.recording
        }
        MeetingMarkerControls {
            Layout.fillWidth: true
            visible: root.recording
            viewModel: root.viewModel
        }
    }
}
