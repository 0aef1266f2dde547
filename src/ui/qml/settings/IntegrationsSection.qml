pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The Integrations section.
SettingsSection {
    id: root
    required property IntegrationsSettingsViewModel viewModel
    objectName: "integrationsSection"
}
