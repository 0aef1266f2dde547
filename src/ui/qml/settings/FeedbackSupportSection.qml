pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Feedback & Support section: the support e-mail, the diagnostics
// export, the share link and the two community links, one card.
SettingsSection {
    id: root
    required property FeedbackSettingsViewModel viewModel
    objectName: "feedbackSupportSection"
    title: root.viewModel.title

    SettingsEmailRow {
        Layout.fillWidth: true
        viewModel: root.viewModel.emailRow
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SupportExportRow {
        Layout.fillWidth: true
        viewModel: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SupportShareRow {
        Layout.fillWidth: true
        viewModel: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsExternalLinkRow {
        objectName: "supportChatRow"
        Layout.fillWidth: true
        iconName: "discord"
        title: root.viewModel.chatTitle
        subtitle: root.viewModel.chatSubtitle
        url: root.viewModel.chatUrl
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsExternalLinkRow {
        objectName: "supportForumRow"
        Layout.fillWidth: true
        iconName: "reddit"
        title: root.viewModel.forumTitle
        subtitle: root.viewModel.forumSubtitle
        url: root.viewModel.forumUrl
    }
}
