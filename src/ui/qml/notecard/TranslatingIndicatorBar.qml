pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// "Translating..." over a short track in which a bar sweeps to and fro while
// the view is on screen; with reduced motion the bar stands in the middle.
Item {
    id: root
    // -1 puts the bar wholly left of the track, 1 at its right end.
    property real shimmerOffset: -1
    readonly property real displayedOffset: Design.reduceMotion ? 0.5 : root.shimmerOffset

    implicitWidth: Math.max(label.implicitWidth, track.width)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        spacing: 6

        Text {
            id: label
            objectName: "translatingText"
            text: NoteCardControls.translatingText
            font.pixelSize: 13
            color: Design.colors.secondaryText
        }

        Rectangle {
            id: track
            objectName: "translatingTrack"
            width: 120
            height: 6
            radius: 2
            antialiasing: true
            color: Design.colors.withOpacity(Design.colors.accent, 0.2)

            // The bar is 0.4 of the track wide, moved by 0.6 of the track per
            // unit of offset. Only its part inside the track is drawn: both
            // shapes have the same corner radius, so the part is itself a
            // rounded rectangle of that radius, as clipping would leave it.
            readonly property real barStart: root.displayedOffset * track.width * 0.6
            readonly property real barEnd: track.barStart + track.width * 0.4
            Rectangle {
                id: bar
                objectName: "translatingBar"
                x: Math.max(0, track.barStart)
                width: Math.max(0, Math.min(track.width, track.barEnd) - bar.x)
                height: track.height
                visible: bar.width > 0
                radius: track.radius
                antialiasing: true
                color: Design.colors.accent
            }
        }
    }

    SequentialAnimation {
        objectName: "translatingSweep"
        running: root.visible && !Design.reduceMotion
        loops: Animation.Infinite
        NumberAnimation {
            target: root
            property: "shimmerOffset"
            to: 1
            duration: 1000
            easing: Tokens.standardAnimation.easing
        }
        NumberAnimation {
            target: root
            property: "shimmerOffset"
            to: -1
            duration: 1000
            easing: Tokens.standardAnimation.easing
        }
    }
}
