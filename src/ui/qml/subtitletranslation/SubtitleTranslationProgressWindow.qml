pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The progress window of a translated subtitle export: titled only (the
// flags come from C++), sized to its content.
Window {
    id: root
    required property SubtitleTranslationProgressViewModel viewModel

    objectName: "subtitleTranslationProgressWindow"
    title: root.viewModel.heading
    color: Design.colors.appBackground
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: view.implicitWidth
    maximumWidth: view.implicitWidth
    minimumHeight: view.implicitHeight
    maximumHeight: view.implicitHeight

    SubtitleTranslationProgressView {
        id: view
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
