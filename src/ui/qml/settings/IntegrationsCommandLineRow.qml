pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The command-line helper's row: its title, the status with the example
// command to copy and the documentation link, the links made by an install
// of this page, and on the right the check mark or Install.
Item {
    id: root
    required property IntegrationsSettingsViewModel viewModel
    objectName: "commandLineRow"
    implicitWidth: line.implicitWidth + 40
    implicitHeight: line.implicitHeight + 28

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: root.viewModel.commandLineToolTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Design.colors.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "commandLineStatus"
                    width: Math.min(implicitWidth, parent.width)
                    text: root.viewModel.cliStatusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: root.viewModel.cliInstallFailed ? Design.colors.errorRed : Design.colors.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PressButton {
                    id: copy
                    objectName: "copyCommandButton"
                    visible: root.viewModel.showsCopyButton
                    readonly property color labelColor: root.viewModel.didCopyCommand ? Design.colors.accent
                                                                                      : Design.colors.primaryText
                    leftPadding: 7
                    rightPadding: 7
                    topPadding: 3
                    bottomPadding: 3
                    Accessible.role: Accessible.Button
                    Accessible.name: root.viewModel.copyCommandTooltip
                    Accessible.description: root.viewModel.exampleCommand
                    Basic.ToolTip.visible: copy.hovered
                    Basic.ToolTip.text: root.viewModel.copyCommandTooltip
                    Basic.ToolTip.delay: 500
                    onClicked: root.viewModel.copyExampleCommand()
                    background: Rectangle {
                        radius: 6
                        color: Design.colors.withOpacity(copy.labelColor, 0.1)
                    }
                    contentItem: Row {
                        spacing: 4
                        MurmurSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.viewModel.didCopyCommand ? "checkmark" : "clipboard"
                            size: 10
                            color: copy.labelColor
                        }
                        Text {
                            objectName: "copyCommandLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.viewModel.copyButtonText
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 11
                            color: copy.labelColor
                            Accessible.ignored: true
                        }
                    }
                }
                Text {
                    text: "\u00b7"
                    font.pixelSize: 12
                    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                    Accessible.ignored: true
                }
                TextButton {
                    objectName: "documentationLink"
                    size: 12
                    emphasis: TextButton.Ink
                    text: root.viewModel.documentationTitle
                    Accessible.role: Accessible.Link
                    Accessible.name: root.viewModel.documentationTitle
                    onClicked: Qt.openUrlExternally(root.viewModel.documentationUrl)
                }
            }
            TextEdit {
                objectName: "installOutcome"
                Layout.fillWidth: true
                visible: root.viewModel.showsInstallOutcome
                text: root.viewModel.installOutcomeText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                font.pixelSize: 11
                color: Design.colors.secondaryText
                selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.3)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // Without the links' folder on the search path the command is
            // not found by name: the page says so and gives the line to add.
            Text {
                objectName: "searchPathNotice"
                Layout.fillWidth: true
                visible: root.viewModel.showsSearchPathNotice
                text: root.viewModel.searchPathNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Design.colors.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextEdit {
                objectName: "searchPathLine"
                Layout.fillWidth: true
                visible: root.viewModel.showsSearchPathNotice
                text: root.viewModel.searchPathLine
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 11
                color: Design.colors.primaryText
                selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.3)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        MurmurSymbol {
            objectName: "commandLineInstalledMark"
            Layout.alignment: Qt.AlignVCenter
            visible: root.viewModel.cliInstalled
            name: "checkmark.circle.fill"
            size: 15
            color: Design.colors.accent
        }
        SecondaryButton {
            objectName: "installCommandLineButton"
            Layout.alignment: Qt.AlignVCenter
            visible: !root.viewModel.cliInstalled
            enabled: root.viewModel.canInstall
            size: PrimaryButton.Compact
            surface: SecondaryButton.Card
            text: root.viewModel.installButtonTitle
            onClicked: root.viewModel.installCLI()
        }
    }
}
