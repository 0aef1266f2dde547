pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The languages system speech has on this computer with its figures: the
// content of the popover under the system speech card's languages link.
FocusScope {
    id: root
    required property AppleSpeechLanguagesPopoverViewModel viewModel
    implicitWidth: 340
    implicitHeight: 440

    ModelLanguagesPopoverFrame {
        anchors.fill: parent
        focus: true
        viewModel: root.viewModel

        Column {
            objectName: "modelLanguagesFooterLines"
            width: parent ? parent.width : 0
            spacing: 3
            HoverHandler {
                id: footerHover
            }
            ToolTip.visible: footerHover.hovered
            ToolTip.text: root.viewModel.provenance
            ToolTip.delay: 500

            ModelLanguagesLegend {
                width: parent.width
                size: 9
                guidance: root.viewModel.legendGuidance
                winner: root.viewModel.legendWinner
            }
            Text {
                objectName: "modelLanguagesDisclosure"
                width: parent.width
                text: root.viewModel.disclosure
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Design.colors.secondaryText
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "modelLanguagesDeviceNote"
                width: parent.width
                text: root.viewModel.deviceNote
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Design.colors.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }
}
