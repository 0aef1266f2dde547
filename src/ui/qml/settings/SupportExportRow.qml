pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The diagnostics export: the whole row is the button. Faded, with the
// reason in its tooltip, while the build has no diagnostics; the tooltip
// hangs on the enabled frame, as a disabled row hears no hover.
Item {
    id: frame
    required property FeedbackSettingsViewModel viewModel
    implicitWidth: root.implicitWidth
    implicitHeight: root.implicitHeight

    HoverHandler {
        id: hover
        enabled: !root.enabled
    }
    Basic.ToolTip.visible: hover.hovered && !root.enabled
    Basic.ToolTip.text: frame.viewModel.exportUnavailableText

    SettingsClickableRow {
        id: root
        readonly property FeedbackSettingsViewModel viewModel: frame.viewModel

        anchors.fill: parent
        objectName: "supportExportRow"
        topPadding: 12
        bottomPadding: 12
        enabled: root.viewModel.exportAvailable
        opacity: root.enabled ? 1 : 0.5
        Accessible.name: root.viewModel.exportTitle
        Accessible.description: !root.viewModel.exportAvailable ? root.viewModel.exportUnavailableText
                                : root.viewModel.exportNotice.length > 0 ? root.viewModel.exportNotice
                                                                         : root.viewModel.exportDescription
        onClicked: root.viewModel.exportDiagnostics()

        contentItem: RowLayout {
            spacing: 8
            SettingsRowIcon {
                name: "stethoscope"
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Text {
                    objectName: "settingsRowTitle"
                    Layout.fillWidth: true
                    text: root.viewModel.exportTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Design.colors.primaryText
                }
                Text {
                    objectName: "settingsRowDescription"
                    Layout.fillWidth: true
                    text: root.viewModel.exportDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Design.colors.secondaryText
                }
                Text {
                    objectName: "supportExportNotice"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.viewModel.exportNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Design.colors.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            MurmurSymbol {
                objectName: "settingsRowArrow"
                name: "square.and.arrow.up"
                size: 12
                font.weight: Font.Medium
                color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
            }
        }
    }
}
