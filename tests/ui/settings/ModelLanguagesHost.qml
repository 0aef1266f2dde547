import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// The system speech card and a downloadable model's languages link with its
// popover, as the section places them.
Rectangle {
    id: root
    required property AppleSpeechModelCardViewModel card
    required property ModelLanguageBenchmarkPopoverViewModel benchmark
    width: 520
    height: 760
    color: Design.colors.appBackground

    AppleSpeechModelCard {
        x: 20
        y: 20
        width: 480
        viewModel: root.card
    }
    ModelLanguagesLink {
        id: link
        objectName: "benchmarkLanguagesLink"
        x: 20
        y: 200
        title: "Languages"
        onActivated: popup.open()
    }
    ModelLanguagesPopup {
        id: popup
        objectName: "benchmarkLanguagesPopover"
        anchorItem: link
        content: Component {
            ModelLanguageBenchmarkPopover {
                viewModel: root.benchmark
            }
        }
    }
}
