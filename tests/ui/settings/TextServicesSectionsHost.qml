pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The three sections stacked 32 points apart on the page's background.
Rectangle {
    id: root
    required property IntegrationsSettingsViewModel integrations
    required property TranslationSettingsViewModel translation
    required property AIFeaturesSettingsViewModel aiFeatures
    width: 640
    implicitHeight: column.implicitHeight + 48
    color: Design.colors.appBackground

    ColumnLayout {
        id: column
        x: 28
        y: 24
        width: root.width - 56
        spacing: 32
        IntegrationsSection {
            Layout.fillWidth: true
            viewModel: root.integrations
        }
        TranslationSettingsSection {
            Layout.fillWidth: true
            viewModel: root.translation
        }
        AIFeaturesSection {
            Layout.fillWidth: true
            viewModel: root.aiFeatures
        }
    }
}
