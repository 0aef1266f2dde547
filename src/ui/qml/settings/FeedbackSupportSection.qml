pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The Feedback & Support section.
SettingsSection {
    id: root
    required property FeedbackSettingsViewModel viewModel
    objectName: "feedbackSupportSection"
}
