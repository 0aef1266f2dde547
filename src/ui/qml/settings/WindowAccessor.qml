pragma ComponentBehavior: Bound
import QtQuick

// Draws nothing; placed in the view whose window its owner wants. One turn
// of the event loop after its creation it hands over the window it sits in,
// once; a later redraw or move does not hand it over again.
Item {
    id: root
    // QtObject, not Window: a QQuickView is no Window instance and would arrive as null.
    signal windowFound(QtObject window)

    objectName: "windowAccessor"
    Accessible.ignored: true

    // A zero-interval timer started at creation is the next turn of the
    // event loop; it never restarts, so the handover happens once.
    Timer {
        interval: 0
        running: true
        onTriggered: {
            if (root.Window.window)
                root.windowFound(root.Window.window)
        }
    }
}
