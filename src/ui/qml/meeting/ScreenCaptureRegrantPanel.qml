pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The re-grant panel: a floating tool window 400 wide whose height follows
// its texts. The two buttons sit side by side while both fit at their
// natural widths, else they stack, the primary one on top, both full width.
// Return is the primary button wherever the keyboard is, Escape is Later.
Window {
    id: root
    required property ScreenCaptureRegrantPanelViewModel viewModel
    readonly property int inset: 28
    // The height of the content with its inset: the panel's own.
    readonly property real preferredHeight: content.implicitHeight + 2 * root.inset
    readonly property bool stacksButtons: primaryButton.implicitWidth + laterButton.implicitWidth + buttons.columnSpacing
                                          > root.width - 2 * root.inset

    objectName: "screenCaptureRegrantPanel"
    title: root.viewModel.windowTitle
    flags: Qt.Tool | Qt.WindowStaysOnTopHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: Design.colors.appBackground
    width: 400
    height: root.preferredHeight
    minimumWidth: 400
    maximumWidth: 400
    minimumHeight: root.preferredHeight
    maximumHeight: root.preferredHeight

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.viewModel.primaryAction()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.viewModel.later()
    }

    ColumnLayout {
        id: content
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        spacing: 18

        MurmurSymbol {
            objectName: "regrantSymbol"
            Layout.alignment: Qt.AlignHCenter
            name: "speaker.slash.fill"
            size: 36
            color: Design.colors.primaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "regrantTitle"
                Layout.fillWidth: true
                text: root.viewModel.title
                color: Design.colors.primaryText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: root.viewModel.title
            }
            Text {
                objectName: "regrantExplanation"
                Layout.fillWidth: true
                text: root.viewModel.explanation
                color: Design.colors.secondaryText
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: root.viewModel.explanation
            }
        }
        // Side by side the primary button is on the right (right to left
        // fills the row from the right); stacked it is on top.
        GridLayout {
            id: buttons
            objectName: "regrantButtons"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: root.stacksButtons
            columns: root.stacksButtons ? 1 : 2
            layoutDirection: root.stacksButtons ? Qt.LeftToRight : Qt.RightToLeft
            columnSpacing: 12
            rowSpacing: 8

            PrimaryButton {
                id: primaryButton
                objectName: "regrantPrimaryButton"
                text: root.viewModel.primaryButtonTitle
                size: PrimaryButton.Regular
                fillsWidth: root.stacksButtons
                focus: true
                Accessible.name: root.viewModel.primaryButtonTitle
                onClicked: root.viewModel.primaryAction()
            }
            SecondaryButton {
                id: laterButton
                objectName: "regrantLaterButton"
                text: root.viewModel.laterButtonTitle
                size: PrimaryButton.Regular
                surface: SecondaryButton.Ground
                fillsWidth: root.stacksButtons
                Accessible.name: root.viewModel.laterButtonTitle
                onClicked: root.viewModel.later()
            }
        }
    }
}
