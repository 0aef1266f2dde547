pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The legend under a languages table: "* ", the guidance in the winners'
// green, a blank and the short winner note. On one line it shrinks to 82 %
// of its size before it is cut; otherwise it wraps.
Text {
    id: root
    property string guidance
    property string winner
    property bool fitsOneLine: false
    property real size: 10

    function escaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    objectName: "modelLanguagesLegend"
    textFormat: Text.StyledText
    text: "* <font color=\"" + Design.colors.accent + "\">" + root.escaped(root.guidance) + "</font> "
          + root.escaped(root.winner)
    font.pixelSize: root.size
    color: Design.colors.secondaryText
    wrapMode: root.fitsOneLine ? Text.NoWrap : Text.Wrap
    maximumLineCount: root.fitsOneLine ? 1 : 1000
    elide: root.fitsOneLine ? Text.ElideRight : Text.ElideNone
    fontSizeMode: root.fitsOneLine ? Text.HorizontalFit : Text.FixedSize
    minimumPixelSize: Math.ceil(root.size * 0.82)
    Accessible.role: Accessible.StaticText
    Accessible.name: "* " + root.guidance + " " + root.winner
}
