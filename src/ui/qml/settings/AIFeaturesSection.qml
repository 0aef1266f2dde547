pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The AI features section; the local language model page shows it below
// its models. Its header sits inside the card. While no model is selected
// the card says so, is dimmed to half and takes no input.
SettingsSection {
    id: root
    required property AIFeaturesSettingsViewModel viewModel
    objectName: "aiFeaturesSection"
    enabled: root.viewModel.isEnabled
    opacity: root.viewModel.isEnabled ? 1 : 0.5
    Behavior on opacity {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    Item {
        objectName: "aiFeaturesHeader"
        Layout.fillWidth: true
        implicitHeight: header.implicitHeight + 20
        RowLayout {
            id: header
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 12
            anchors.bottomMargin: 8
            spacing: 8
            SectionHeader {
                title: root.viewModel.title
            }
            BetaBadge {
                style: BetaBadge.Inline
                text: root.viewModel.betaText
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    Item {
        objectName: "aiFeaturesRequiresModel"
        Layout.fillWidth: true
        visible: !root.viewModel.isEnabled
        implicitHeight: note.implicitHeight + 24
        RowLayout {
            id: note
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 8
            MurmurSymbol {
                name: "sparkles"
                size: 11
                color: Design.colors.secondaryText
            }
            Text {
                Layout.fillWidth: true
                text: root.viewModel.requiresModelNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Design.colors.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: !root.viewModel.isEnabled
    }
    SettingsToggleRow {
        objectName: "autoTitleRow"
        Layout.fillWidth: true
        title: root.viewModel.autoTitleTitle
        description: root.viewModel.autoTitleDescription
        isOn: root.viewModel.autoGenerateTitleEnabled
        onToggled: (isOn) => root.viewModel.setAutoGenerateTitleEnabled(isOn)
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsToggleRow {
        objectName: "importFilenameTitleRow"
        Layout.fillWidth: true
        visible: root.viewModel.autoGenerateTitleEnabled
        title: root.viewModel.importFilenameTitle
        description: root.viewModel.importFilenameDescription
        isOn: root.viewModel.useSourceFilenameForImportedFiles
        onToggled: (isOn) => root.viewModel.setUseSourceFilenameForImportedFiles(isOn)
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.autoGenerateTitleEnabled
    }
    SettingsToggleRow {
        objectName: "chatRow"
        Layout.fillWidth: true
        title: root.viewModel.chatTitle
        description: root.viewModel.chatDescription
        isOn: root.viewModel.aiChatEnabled
        onToggled: (isOn) => root.viewModel.setAiChatEnabled(isOn)
    }
}
