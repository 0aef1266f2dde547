pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The hold-to-talk step: the keycap goes down while the dictation key is
// held, and once the keyboard is ours a field takes what is dictated.
OnboardingStage {
    id: root
    required property OnboardingFnKeyPageViewModel viewModel
    objectName: "onboardingFnKeyPage"
    title: root.viewModel.title
    subtitle: root.viewModel.subtitle
    primaryTitle: root.viewModel.primaryTitle
    linkTitle: root.viewModel.linkTitle
    onPrimaryClicked: root.viewModel.primaryAction()
    onLinkClicked: root.viewModel.skip()
    function primary() { root.viewModel.primaryAction() }

    hero: OnboardingKeycap {
        anchors.centerIn: parent
        isPressed: root.viewModel.isKeyPressed
        label: root.viewModel.keyLabel
        accessibleName: root.viewModel.keycapName
    }
    // Once the keyboard is ours the field takes the focus, a turn after it
    // shows, so what is dictated lands in it.
    status: MurmurField {
        id: tryField
        objectName: "onboardingTryField"
        anchors.centerIn: parent
        width: 360
        fieldHeight: 44
        visible: root.viewModel.isGranted
        placeholderText: root.viewModel.tryPlaceholder
        inputMethodHints: Qt.ImhNoPredictiveText
        Accessible.name: root.viewModel.tryPlaceholder
        onVisibleChanged: if (visible) Qt.callLater(tryField.forceActiveFocus)
        Component.onCompleted: if (visible) Qt.callLater(tryField.forceActiveFocus)
    }
}
