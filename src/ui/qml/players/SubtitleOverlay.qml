pragma ComponentBehavior: Bound
import QtQuick

// The subtitle over the picture: white text ringed by eight black copies
// with a soft shadow, centred, at most two lines. The text is always plain:
// a subtitle is shown as it was written, never as markup or a key. It
// shrinks to its minimum share of the font before what still does not fit
// in two lines is cut. One element for the screen reader, read as its text.
Item {
    id: root
    property string text
    property real fontSize: 12
    property real lineSpacing: 2
    // The outline copies' offsets, one entry per copy.
    property list<real> outlineXs
    property list<real> outlineYs
    property real maximumWidth: 120
    property real minimumScaleFactor: 0.88

    readonly property int fullPixelSize: Math.max(1, Math.round(root.fontSize))
    readonly property int shrunkPixelSize: Math.max(1, Math.round(root.fontSize * root.minimumScaleFactor))
    // The full size while two lines hold the text, else the smallest it
    // may shrink to.
    readonly property int pixelSize: fullMeasure.lineCount <= 2 ? root.fullPixelSize : root.shrunkPixelSize
    readonly property bool isTruncated: front.truncated

    objectName: "subtitleOverlay"
    implicitWidth: front.width
    implicitHeight: front.height
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    component SubtitleText: Text {
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: root.pixelSize
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        lineHeightMode: Text.FixedHeight
        lineHeight: metrics.height + root.lineSpacing
        Accessible.ignored: true
    }

    FontMetrics {
        id: metrics
        font.pixelSize: root.pixelSize
        font.weight: Font.Medium
    }
    // The text's lines at the full size in the widest the subtitle may be.
    Text {
        id: fullMeasure
        visible: false
        width: root.maximumWidth
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: root.fullPixelSize
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
    // Its width on one line at the drawn size: a short subtitle is no
    // wider than itself.
    TextMetrics {
        id: oneLine
        text: root.text
        font.pixelSize: root.pixelSize
        font.weight: Font.Medium
    }

    Repeater {
        model: Math.min(root.outlineXs.length, root.outlineYs.length)
        SubtitleText {
            required property int index
            objectName: "subtitleOutline"
            x: root.outlineXs[index]
            y: root.outlineYs[index]
            width: front.width
            color: "black"
            opacity: 0.96
        }
    }
    // The soft shadow under the front text.
    SubtitleText {
        objectName: "subtitleShadow"
        y: 1
        width: front.width
        color: "black"
        opacity: 0.72
    }
    SubtitleText {
        id: front
        objectName: "subtitleText"
        width: Math.min(Math.ceil(oneLine.advanceWidth) + 1, root.maximumWidth)
        color: "white"
    }
}
