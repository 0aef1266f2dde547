pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The shortcuts page: dictation by holding a key with its voice-typing
// options, the global toggle-recording shortcut, the copy shortcut and a
// summary of the three, on one scrolling page.
Rectangle {
    id: root
    required property ShortcutsContentViewModel viewModel
    readonly property var texts: root.viewModel.texts

    objectName: "shortcutsContentView"
    color: Design.colors.appBackground

    FocusReveal {
        flickable: flick
    }

    Flickable {
        id: flick
        objectName: "shortcutsScroll"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: page.implicitHeight + 24 + 40

        Basic.ScrollBar.vertical: Basic.ScrollBar {
            policy: flick.contentHeight > flick.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: page
            x: 28
            y: 24
            width: flick.width - 56
            spacing: 32

            // --- Dictation by holding a key ------------------------------------------
            ColumnLayout {
                objectName: "fnKeySection"
                Layout.fillWidth: true
                spacing: 20
                SectionHeader {
                    title: root.texts.fnSection
                }
                ShortcutSettingsCard {
                    Layout.fillWidth: true
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: root.texts.enableFn
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: Design.colors.primaryText
                            Accessible.ignored: true
                        }
                        MurmurSwitch {
                            objectName: "fnKeyDictationSwitch"
                            accessibleName: root.texts.enableFn
                            checked: root.viewModel.fnKeyDictationEnabled
                            onToggled: root.viewModel.fnKeyDictationEnabled = checked
                        }
                    }
                    Text {
                        objectName: "holdKeyText"
                        Layout.fillWidth: true
                        text: root.viewModel.holdKeyText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Design.colors.secondaryText
                    }
                    Row {
                        spacing: 6
                        MurmurSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "wifi.slash"
                            size: 12
                            color: Design.colors.secondaryText
                            Accessible.ignored: true
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.texts.privacyNote
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Design.colors.secondaryText
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: root.viewModel.showsPermissionWarning
                        spacing: 12
                        ShortcutsDivider {
                            strength: 0.08
                        }
                        PermissionWarningView {
                            title: root.texts.accessibilityRequired
                            description: root.texts.accessibilityDescription
                            buttonText: root.texts.openSettings
                            onOpenSettings: root.viewModel.openAccessibilitySettings()
                        }
                    }
                    ColumnLayout {
                        objectName: "triggerKeySettings"
                        Layout.fillWidth: true
                        visible: root.viewModel.fnKeyDictationEnabled
                        spacing: 12
                        ShortcutsDivider {}
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                Layout.preferredWidth: 180
                                text: root.texts.triggerKeyLabel
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                color: Design.colors.primaryText
                                Accessible.ignored: true
                            }
                            ModifierKeyRecorderButton {
                                Layout.preferredWidth: Math.min(200, Math.max(120, implicitWidth))
                                recorder: root.viewModel.triggerKeyRecorder
                                Accessible.name: root.texts.triggerKeyLabel + ": " + root.viewModel.triggerKeyRecorder.title
                            }
                            TextButton {
                                objectName: "triggerKeyReset"
                                visible: root.viewModel.showsTriggerKeyReset
                                text: root.texts.reset
                                size: 12
                                emphasis: TextButton.Secondary
                                Accessible.name: root.texts.reset + ": " + root.texts.triggerKeyLabel
                                onClicked: root.viewModel.resetTriggerKey()
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: root.texts.triggerKeyHelp
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: Design.colors.secondaryText
                        }
                        ShortcutsDivider {}
                        ShortcutSettingRow {
                            title: root.texts.preferBuiltInMic
                            description: root.texts.preferBuiltInMicDescription
                            MurmurSwitch {
                                objectName: "preferBuiltInMicSwitch"
                                accessibleName: root.texts.preferBuiltInMic
                                checked: root.viewModel.preferBuiltInMic
                                onToggled: root.viewModel.preferBuiltInMic = checked
                            }
                        }
                        ShortcutsDivider {}
                        ShortcutSettingRow {
                            title: root.texts.pasteTarget
                            description: root.texts.pasteTargetDescription
                            StyledDropdown {
                                objectName: "pasteTargetPicker"
                                width: Math.max(implicitWidth, 240)
                                viewModel: root.viewModel.pasteTarget
                            }
                        }
                        ShortcutsDivider {}
                        ShortcutSettingRow {
                            title: root.texts.spokenPunctuation
                            description: root.viewModel.spokenPunctuationDescription
                            MurmurSwitch {
                                objectName: "spokenPunctuationSwitch"
                                accessibleName: root.texts.spokenPunctuation
                                checked: root.viewModel.spokenPunctuationEnabled
                                onToggled: root.viewModel.spokenPunctuationEnabled = checked
                            }
                        }
                        ShortcutsDivider {}
                        ShortcutSettingRow {
                            title: root.texts.autoSubmit
                            description: root.texts.autoSubmitDescription
                            MurmurSwitch {
                                objectName: "autoSubmitSwitch"
                                accessibleName: root.texts.autoSubmit
                                checked: root.viewModel.autoSubmitEnabled
                                onToggled: root.viewModel.autoSubmitEnabled = checked
                            }
                        }
                        RowLayout {
                            objectName: "sendKeyRow"
                            Layout.fillWidth: true
                            visible: root.viewModel.autoSubmitEnabled
                            Text {
                                Layout.leftMargin: 16
                                text: root.texts.autoSubmitKey
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: Design.colors.secondaryText
                                Accessible.ignored: true
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            MurmurSegmentedPicker {
                                objectName: "sendKeyPicker"
                                Layout.preferredWidth: 180
                                labels: [root.texts.returnSegment, root.texts.commandReturnSegment]
                                accessibleName: root.texts.autoSubmitKey
                                currentIndex: root.viewModel.autoSubmitUseCommand ? 1 : 0
                                onActivated: index => root.viewModel.autoSubmitUseCommand = index === 1
                            }
                        }
                    }
                }
            }

            // --- The global toggle-recording shortcut -------------------------------
            ColumnLayout {
                objectName: "globalShortcutSection"
                Layout.fillWidth: true
                spacing: 20
                SectionHeader {
                    title: root.texts.globalSection
                }
                ShortcutSettingsCard {
                    Layout.fillWidth: true
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: root.texts.enableGlobal
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: Design.colors.primaryText
                            Accessible.ignored: true
                        }
                        MurmurSwitch {
                            objectName: "keyboardShortcutsSwitch"
                            accessibleName: root.texts.enableGlobal
                            checked: root.viewModel.keyboardShortcutsEnabled
                            onToggled: root.viewModel.keyboardShortcutsEnabled = checked
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.texts.globalDescription
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Design.colors.secondaryText
                    }
                    ColumnLayout {
                        objectName: "toggleRecorderBlock"
                        Layout.fillWidth: true
                        visible: root.viewModel.keyboardShortcutsEnabled
                        spacing: 16
                        ShortcutsDivider {}
                        ShortcutRecorderView {
                            viewModel: root.viewModel.toggleRecorder
                        }
                        Text {
                            Layout.fillWidth: true
                            text: root.texts.recorderHelp
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: Design.colors.secondaryText
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            MurmurSymbol {
                                Layout.alignment: Qt.AlignTop
                                name: "lightbulb"
                                size: 11
                                color: Design.colors.secondaryText
                                Accessible.ignored: true
                            }
                            Text {
                                Layout.fillWidth: true
                                text: root.texts.toggleHint
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: Design.colors.secondaryText
                            }
                        }
                        TextButton {
                            objectName: "resetToDefaultButton"
                            text: root.texts.resetToDefault
                            size: 13
                            emphasis: TextButton.Ink
                            Accessible.name: root.texts.resetToDefault
                            onClicked: root.viewModel.resetToggleShortcutToDefault()
                        }
                    }
                }
            }

            CopyLastTranscriptionShortcutSection {
                Layout.fillWidth: true
                page: root.viewModel
            }

            // --- Summary ----------------------------------------------------------------
            ColumnLayout {
                objectName: "summarySection"
                Layout.fillWidth: true
                spacing: 20
                SectionHeader {
                    title: root.texts.summarySection
                }
                ShortcutSettingsCard {
                    Layout.fillWidth: true
                    inset: 0
                    rowSpacing: 0
                    ShortcutSummaryRow {
                        objectName: "fnSummaryRow"
                        title: root.texts.fnSection
                        shortcut: root.viewModel.fnSummaryShortcut
                        action: root.texts.holdRelease
                        isEnabled: root.viewModel.fnSummaryEnabled
                    }
                    SettingsDivider {
                        Layout.fillWidth: true
                    }
                    ShortcutSummaryRow {
                        objectName: "globalSummaryRow"
                        title: root.texts.globalShortcut
                        shortcut: root.viewModel.globalSummaryShortcut
                        action: root.texts.pressPress
                        isEnabled: root.viewModel.keyboardShortcutsEnabled
                    }
                    SettingsDivider {
                        Layout.fillWidth: true
                    }
                    CopyLastTranscriptionSummaryRow {
                        page: root.viewModel
                    }
                }
            }
        }
    }
}
