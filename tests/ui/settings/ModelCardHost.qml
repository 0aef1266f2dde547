import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One card as the section places it, with an optional footer accessory.
Rectangle {
    id: host
    required property ModelCardViewModel viewModel
    property bool withFooter: false
    property bool withExtra: false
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
        extraContent: host.withExtra ? extra : null
    }
    Component {
        id: extra
        Rectangle {
            objectName: "extraBlock"
            implicitHeight: 24
            color: "gray"
        }
    }
    Component {
        id: footer
        Text {
            objectName: "footerLink"
            text: "12 languages"
        }
    }
}
