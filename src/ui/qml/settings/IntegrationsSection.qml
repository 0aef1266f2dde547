pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Integrations section: the local API's switch and, while it is on, the
// running hint and the command-line helper's row. The hint follows the
// setting, not the server.
SettingsSection {
    id: root
    required property IntegrationsSettingsViewModel viewModel
    objectName: "integrationsSection"
    title: root.viewModel.title

    Component.onCompleted: root.viewModel.appeared()

    SettingsToggleRow {
        objectName: "localApiRow"
        Layout.fillWidth: true
        title: root.viewModel.toggleTitle
        description: root.viewModel.toggleDescription
        isOn: root.viewModel.localAPIEnabled
        onToggled: (isOn) => root.viewModel.setLocalAPIEnabled(isOn)
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.localAPIEnabled
    }
    Item {
        objectName: "localApiRunningHint"
        Layout.fillWidth: true
        visible: root.viewModel.localAPIEnabled
        implicitHeight: hint.implicitHeight + 24
        RowLayout {
            id: hint
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 8
            Rectangle {
                implicitWidth: 7
                implicitHeight: 7
                radius: 3.5
                color: root.viewModel.isServing ? Design.colors.accent
                                                : Design.colors.withOpacity(Design.colors.secondaryText, 0.5)
            }
            Text {
                Layout.fillWidth: true
                text: root.viewModel.runningHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Design.colors.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.localAPIEnabled
    }
    IntegrationsCommandLineRow {
        Layout.fillWidth: true
        visible: root.viewModel.localAPIEnabled
        viewModel: root.viewModel
    }
}
