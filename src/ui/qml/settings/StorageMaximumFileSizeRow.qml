pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The size limit of audio files: a choice of limits for the draft, Apply,
// and for a moment after an accepted Apply its mark with what it freed.
Item {
    id: root
    required property StorageSectionViewModel viewModel

    function selectedIndex(): int {
        const options = root.viewModel.sizeLimitOptions
        const draft = root.viewModel.maximumFileSizeDraft
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === draft)
                return i
        }
        return -1
    }

    objectName: "storageMaximumFileSizeRow"
    implicitHeight: row.implicitHeight + 28

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        Text {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.viewModel.maximumFileSizeTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Design.colors.primaryText
            Accessible.ignored: true
        }
        ComboBox {
            id: picker
            objectName: "storageSizeLimitPicker"
            Layout.preferredWidth: 100
            Layout.alignment: Qt.AlignVCenter
            model: root.viewModel.sizeLimitOptions
            textRole: "text"
            valueRole: "value"
            currentIndex: root.selectedIndex()
            focusPolicy: Qt.StrongFocus
            Accessible.name: root.viewModel.maximumFileSizeTitle
            onActivated: (index) => {
                const value = picker.valueAt(index)
                picker.currentIndex = Qt.binding(() => root.selectedIndex())
                root.viewModel.chooseMaximumFileSize(value)
            }

            FocusRing {
                target: picker
                visible: picker.visualFocus
            }
        }
        PrimaryButton {
            id: apply
            objectName: "storageApplyButton"
            Layout.alignment: Qt.AlignVCenter
            size: PrimaryButton.Compact
            text: root.viewModel.applyTitle
            Accessible.role: Accessible.Button
            Accessible.name: apply.text
            onClicked: root.viewModel.applyMaximumFileSize()
        }
        Row {
            id: mark
            objectName: "storageApplySuccessMark"
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            visible: mark.opacity > 0
            opacity: root.viewModel.applySuccess ? 1 : 0
            scale: root.viewModel.applySuccess ? 1 : 0.5
            Accessible.role: Accessible.StaticText
            Accessible.name: root.viewModel.freedStorageText.length > 0 ? root.viewModel.freedStorageText
                                                                        : root.viewModel.appliedTitle
            Behavior on opacity {
                enabled: !Design.reduceMotion
                NumberAnimation {
                    duration: Tokens.springAnimation.duration
                    easing: Tokens.springAnimation.easing
                }
            }
            Behavior on scale {
                enabled: !Design.reduceMotion
                NumberAnimation {
                    duration: Tokens.springAnimation.duration
                    easing: Tokens.springAnimation.easing
                }
            }
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                size: 12
                color: Design.colors.primaryText
            }
            Text {
                objectName: "storageFreedText"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: root.viewModel.freedStorageText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Design.colors.primaryText
                Accessible.ignored: true
            }
        }
    }
}
