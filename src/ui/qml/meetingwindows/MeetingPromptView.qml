pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The "meeting detected" prompt: the close button, the application's icon,
// the title and the Start button in one row, and under it, when system audio
// cannot be captured, a notice wrapped to the row's width. The controller
// sizes the window to the content and places it; the window moves by
// dragging its background, and a click on the background gives it the
// keyboard focus.
Window {
    id: root
    required property MeetingPromptViewModel viewModel
    objectName: "meetingPromptWindow"
    title: root.viewModel.title
    color: "transparent"

    Item {
        id: content
        objectName: "meetingPromptContent"
        implicitWidth: stack.implicitWidth + 14 + 14
        implicitHeight: stack.implicitHeight + 12 + 12
        width: content.implicitWidth
        height: content.implicitHeight

        FloatingSurface {
            objectName: "meetingPromptSurface"
            anchors.fill: parent
            tone: FloatingSurface.Paper
            radius: 16
        }

        TapHandler {
            onPressedChanged: if (pressed) root.requestActivate()
        }
        DragHandler {
            target: null
            onActiveChanged: if (active) root.startSystemMove()
        }

        FirstChildWidthStack {
            id: stack
            objectName: "meetingPromptStack"
            x: 14
            y: 12
            spacing: 10
            maxOtherWidth: -1

            Item {
                id: mainRow
                objectName: "meetingPromptMainRow"
                implicitWidth: closeButton.implicitWidth + 12 + icon.width + 12 + texts.implicitWidth + 12
                               + startButton.implicitWidth
                implicitHeight: Math.max(closeButton.implicitHeight, icon.height, texts.implicitHeight,
                                         startButton.implicitHeight)

                FloatingCircleButton {
                    id: closeButton
                    objectName: "meetingPromptClose"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 0
                    systemImage: "xmark"
                    diameter: 20
                    foreground: Design.colors.secondaryText
                    help: root.viewModel.dismissLabel
                    accessibleLabel: root.viewModel.dismissLabel
                    onTriggered: root.viewModel.dismiss()
                }

                AppIconView {
                    id: icon
                    anchors.verticalCenter: parent.verticalCenter
                    x: closeButton.implicitWidth + 12
                    width: 40
                    height: 40
                }

                Item {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    x: icon.x + icon.width + 12
                    implicitWidth: Math.max(titleText.implicitWidth, subtitleText.implicitWidth)
                    implicitHeight: titleText.implicitHeight + 2 + subtitleText.implicitHeight
                    width: texts.implicitWidth
                    height: texts.implicitHeight

                    Text {
                        id: titleText
                        objectName: "meetingPromptTitle"
                        text: root.viewModel.title
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Design.colors.primaryText
                    }
                    Text {
                        id: subtitleText
                        objectName: "meetingPromptSubtitle"
                        y: titleText.implicitHeight + 2
                        text: root.viewModel.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Design.colors.secondaryText
                    }
                }

                PrimaryButton {
                    id: startButton
                    objectName: "meetingPromptStart"
                    anchors.verticalCenter: parent.verticalCenter
                    x: texts.x + texts.implicitWidth + 12
                    size: PrimaryButton.Compact
                    fillsWidth: false
                    isInProgress: false
                    text: root.viewModel.startTitle
                    Accessible.name: root.viewModel.startTitle
                    onClicked: root.viewModel.start()
                }
            }

            MurmurNotice {
                objectName: "meetingPromptNotice"
                visible: root.viewModel.showsMicOnlyNotice
                kind: MurmurNotice.Warning
                title: root.viewModel.noticeTitle
                detail: root.viewModel.noticeDetail
                hasAction: false
                hasDismissAction: false
                dismissLabel: ""
                fill: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)
                emphasis: MurmurNotice.Title
            }
        }
    }
}
