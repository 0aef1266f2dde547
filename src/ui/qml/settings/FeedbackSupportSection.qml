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

    // A build that names no address of the maker shows no row that would
    // lead nowhere; the export row is always there.
    SettingsEmailRow {
        Layout.fillWidth: true
        visible: root.viewModel.emailRow.email.length > 0
        viewModel: root.viewModel.emailRow
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.emailRow.email.length > 0
    }
    SupportExportRow {
        Layout.fillWidth: true
        viewModel: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.shareUrl.length > 0
    }
    SupportShareRow {
        Layout.fillWidth: true
        visible: root.viewModel.shareUrl.length > 0
        viewModel: root.viewModel
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.chatUrl.length > 0
    }
    SettingsExternalLinkRow {
        objectName: "supportChatRow"
        Layout.fillWidth: true
        iconName: "discord"
        title: root.viewModel.chatTitle
        subtitle: root.viewModel.chatSubtitle
        url: root.viewModel.chatUrl
        visible: root.viewModel.chatUrl.length > 0
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.forumUrl.length > 0
    }
    SettingsExternalLinkRow {
        objectName: "supportForumRow"
        Layout.fillWidth: true
        iconName: "reddit"
        title: root.viewModel.forumTitle
        subtitle: root.viewModel.forumSubtitle
        url: root.viewModel.forumUrl
        visible: root.viewModel.forumUrl.length > 0
    }
}
