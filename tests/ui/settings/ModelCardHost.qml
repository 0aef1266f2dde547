import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One card as the section places it, with an optional footer accessory.
Rectangle {
    id: host
    required property ModelCardViewModel viewModel
    property bool withFooter: false
    width: 520
    height: card.height + 40
    color: "transparent"

    ModelCardView {
        id: card
        objectName: "modelCard_small"
        x: 20
        y: 20
        width: 480
        height: implicitHeight
        viewModel: host.viewModel
        footerAccessory: host.withFooter ? footer : null
    }
    Component {
        id: footer
        Text {
            objectName: "footerLink"
            text: "12 languages"
        }
    }
}
