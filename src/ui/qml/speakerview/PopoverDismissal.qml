pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.ViewModels

// Ties a popup to the dismisser of its picks: the popup reports itself when
// it opens and its close when it has closed (which runs the picked action),
// and the dismisser's fallback closes the popup if it still shows. Place it
// beside the popup.
Item {
    id: root
    required property PopoverDismissThenAct dismisser
    required property Basic.Popup popup
    visible: false

    Connections {
        target: root.popup
        function onOpened() { root.dismisser.setPopoverWindow(root.popup) }
        function onClosed() { root.dismisser.popoverDidClose() }
    }
    Connections {
        target: root.dismisser
        function onCloseRequested() {
            if (root.popup.visible)
                root.popup.close()
        }
    }
}
