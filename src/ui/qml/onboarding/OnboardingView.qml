pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The first-run welcome in place of the main window's content: the current
// step over the backdrop, the step dots and Back below, the close button in
// the corner. Return is the step's primary action, Escape closes it.
FocusScope {
    id: root
    required property OnboardingViewModel viewModel
    readonly property OnboardingPalette colors: OnboardingPalette {}
    objectName: "onboardingView"
    implicitWidth: 640
    implicitHeight: 500
    focus: true

    OnboardingBackground {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ComponentHost {
            id: page
            objectName: "onboardingPageHost"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            component: {
                switch (root.viewModel.step) {
                case OnboardingViewModel.Microphone: return microphonePage
                case OnboardingViewModel.FnKey: return fnKeyPage
                default: return doneStep
                }
            }
            // A new step rises 12 points as it fades in; with reduce motion
            // it only fades.
            transform: Translate { id: rise }
            // The first step shows at once.
            property bool entered: false
            onLoaded: {
                (page.item as OnboardingStage)?.primaryButton.forceActiveFocus()
                if (page.entered)
                    entrance.restart()
                page.entered = true
            }
            ParallelAnimation {
                id: entrance
                NumberAnimation { target: page; property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.OutQuad }
                NumberAnimation { target: rise; property: "y"; from: Design.reduceMotion ? 0 : 12; to: 0; duration: 350; easing.type: Easing.OutQuad }
            }
        }

        Item {
            objectName: "onboardingFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            Layout.topMargin: 8
            Layout.bottomMargin: 16
            Layout.leftMargin: 20
            Layout.rightMargin: 20

            OnboardingTextButton {
                objectName: "onboardingBackButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.showsBack
                text: root.viewModel.backTitle
                size: 13
                color: root.colors.tertiaryInk
                onClicked: root.viewModel.goBack()
            }
            Row {
                objectName: "onboardingStepDots"
                anchors.centerIn: parent
                spacing: 7
                Accessible.role: Accessible.StaticText
                Accessible.name: root.viewModel.stepLabel
                Repeater {
                    model: root.viewModel.stepCount
                    Rectangle {
                        required property int index
                        width: 6
                        height: 6
                        radius: 3
                        color: index === root.viewModel.step ? (Design.dark ? "#ffffff" : root.colors.ink)
                                                             : root.colors.withOpacity(root.colors.secondaryInk, 0.3)
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    OnboardingTextButton {
        id: closeButton
        objectName: "onboardingCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 10
        anchors.rightMargin: 12
        width: 28
        height: 28
        focusPolicy: Qt.TabFocus
        text: root.viewModel.closeTitle
        contentItem: MurmurSymbol {
            name: "xmark"
            size: 13
            color: Design.colors.secondaryText
        }
        onClicked: root.viewModel.finish()
    }

    Shortcut {
        sequences: ["Escape"]
        enabled: !root.viewModel.isFinished
        onActivated: root.viewModel.finish()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !root.viewModel.isFinished
        onActivated: {
            if (root.viewModel.step === OnboardingViewModel.Done)
                root.viewModel.finish()
            else
                (page.item as OnboardingStage)?.primaryClicked()
        }
    }

    Component {
        id: microphonePage
        OnboardingMicrophonePage {
            viewModel: root.viewModel.microphonePage
        }
    }
    Component {
        id: fnKeyPage
        OnboardingFnKeyPage {
            viewModel: root.viewModel.fnKeyPage
        }
    }
    Component {
        id: doneStep
        OnboardingStage {
            objectName: "onboardingDoneStep"
            title: root.viewModel.doneTitle
            subtitle: root.viewModel.doneSubtitle
            primaryTitle: root.viewModel.startTitle
            hero: MurmurSymbol {
                anchors.centerIn: parent
                name: "checkmark.circle"
                size: 56
                color: root.colors.accentGreen
            }
            onPrimaryClicked: root.viewModel.finish()
        }
    }
}
