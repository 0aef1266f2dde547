pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// One drop shadow of a token under a source item of rounded-rectangle shape
// (a circle or capsule when the corner radius is half its size); place it
// just before the source, as its sibling, so it draws behind it.
// The glow is a file of its own, loaded only where it can be drawn: Qt Quick's
// software renderer draws no shader effect, and the glow's import loads the
// graphical effects' plugins and Qt's shader tools library on the engine's
// loader thread, which a start's first frame waits for.
Item {
    id: root
    required property Item shadowSource
    required property shadowToken token
    // The source's own corner radius.
    property real sourceCornerRadius: 0
    x: root.shadowSource.x
    y: root.shadowSource.y
    width: root.shadowSource.width
    height: root.shadowSource.height
    visible: root.token.color.a > 0 && root.shadowSource.visible

    Loader {
        anchors.fill: parent
        active: root.GraphicsInfo.api !== GraphicsInfo.Software && root.GraphicsInfo.api !== GraphicsInfo.Unknown
        source: "MurmurDropShadowGlow.qml"
        onLoaded: {
            item.token = Qt.binding(() => root.token);
            item.sourceCornerRadius = Qt.binding(() => root.sourceCornerRadius);
        }
    }
}
