pragma ComponentBehavior: Bound
import QtQuick

// The gallery under the two window shortcuts of the application's windows,
// counting what reaches them.
Item {
    width: gallery.width
    height: gallery.height

    Shortcut {
        objectName: "quitShortcut"
        property int activations: 0
        sequence: "Ctrl+Q"
        onActivated: activations += 1
    }
    Shortcut {
        objectName: "settingsShortcut"
        property int activations: 0
        sequence: "Ctrl+,"
        onActivated: activations += 1
    }
    DesignGallery {
        id: gallery
    }
}
