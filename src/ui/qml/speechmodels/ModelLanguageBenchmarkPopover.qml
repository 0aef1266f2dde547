pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The languages of a downloadable model with their figures: the content of
// the popover under the model card's languages link.
FocusScope {
    id: root
    required property ModelLanguageBenchmarkPopoverViewModel viewModel
    implicitWidth: 340
    implicitHeight: 480

    ModelLanguagesPopoverFrame {
        anchors.fill: parent
        focus: true
        viewModel: root.viewModel

        ModelLanguagesLegend {
            width: parent ? parent.width : 0
            guidance: root.viewModel.legendGuidance
            winner: root.viewModel.legendWinner
            fitsOneLine: true
        }
        Text {
            objectName: "modelLanguagesDisclosure"
            width: parent ? parent.width : 0
            text: root.viewModel.disclosure
            textFormat: Text.PlainText
            font.pixelSize: 9
            color: Design.colors.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: root.viewModel.disclosure
            Accessible.description: root.viewModel.provenance
            HoverHandler {
                id: disclosureHover
            }
            ToolTip.visible: disclosureHover.hovered
            ToolTip.text: root.viewModel.provenance
            ToolTip.delay: 500
        }
    }
}
