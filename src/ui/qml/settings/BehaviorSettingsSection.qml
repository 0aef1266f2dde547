pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Behavior section.
SettingsSection {
    id: root
    required property BehaviorSettingsViewModel viewModel
    objectName: "behaviorSettingsSection"
}
