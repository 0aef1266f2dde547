import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One card on the page's background, as the page places it.
Rectangle {
    id: host
    required property LLMModelCardViewModel viewModel
    width: 600
    height: card.height + 40
    color: Design.colors.appBackground

    LLMModelCardView {
        id: card
        objectName: "llmCard"
        x: 20
        y: 20
        width: 560
        height: implicitHeight
        viewModel: host.viewModel
    }
}
