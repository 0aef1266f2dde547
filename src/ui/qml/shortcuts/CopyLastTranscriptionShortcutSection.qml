pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The section of the optional copy-last-transcription shortcut: its
// recorder, which refuses the toggle shortcut, and a line on what it does.
ColumnLayout {
    id: root
    required property ShortcutsContentViewModel page
    readonly property var texts: root.page.texts

    objectName: "copyLastTranscriptionShortcutSection"
    spacing: 20

    SectionHeader {
        title: root.texts.copyLastTranscription
    }
    ShortcutSettingsCard {
        Layout.fillWidth: true
        OptionalShortcutRecorderView {
            viewModel: root.page.copyRecorder
        }
        Text {
            objectName: "copyLastTranscriptionHelp"
            Layout.fillWidth: true
            text: root.texts.copyLastTranscriptionHelp
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
        }
    }
}
