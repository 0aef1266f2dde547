pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The view of a SpeakerRerunMenu: the small underlined "Not right?" link
// after the speaker chips, which opens the speaker count choice below
// itself. Disabled, it still shows with its tooltip but does not open.
TextButton {
    id: root
    required property SpeakerRerunMenu rerun
    objectName: "speakerChipBar.rerun"
    text: root.rerun.label
    size: 12
    underlined: true
    // Shown while disabled, so the tooltip still explains it.
    enabled: true
    opacity: root.rerun.isDisabled ? 0.4 : (root.down ? 0.6 : 1)
    Accessible.name: root.rerun.label
    Accessible.description: root.rerun.help
    Basic.ToolTip.visible: root.hovered && root.rerun.help.length > 0
    Basic.ToolTip.text: root.rerun.help
    Basic.ToolTip.delay: 600
    onClicked: {
        if (root.rerun.isDisabled)
            return
        menu.popup(root, 0, root.height)
    }

    SpeakerCountMenu {
        id: menu
        items: root.rerun.items
    }
}
