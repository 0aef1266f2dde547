pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The microphone step: the waveform goes live once the sound server lets us
// record; without a server the hint says what to start.
OnboardingStage {
    id: root
    required property OnboardingMicrophonePageViewModel viewModel
    objectName: "onboardingMicrophonePage"
    title: root.viewModel.title
    subtitle: root.viewModel.subtitle
    primaryTitle: root.viewModel.primaryTitle
    primaryEnabled: root.viewModel.primaryEnabled
    linkTitle: root.viewModel.linkTitle
    onPrimaryClicked: root.viewModel.primaryAction()
    onLinkClicked: root.viewModel.skip()
    function primary() { root.viewModel.primaryAction() }

    hero: OnboardingWaveform {
        anchors.centerIn: parent
        viewModel: root.viewModel.waveform
    }
    status: OnboardingHintLine {
        anchors.fill: parent
        text: root.viewModel.hintText
        visible: text.length > 0
    }
}
