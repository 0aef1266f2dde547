pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Murmurscribe.Design
import Murmurscribe.Ui

// Text over which a soft band of full ink sweeps, pass after pass, while work
// is under way. The text rests in a muted colour; a copy in the primary colour
// lies on top and shows only through the band. Each copy is drawn once per
// change of text or colour: the sweep moves only the band. Decorative, so the
// screen reader skips it; the label it sits in speaks for it.
TranscribingSheenTextView {
    id: root
    // Whether the band is moving; follows `sweeping`.
    readonly property bool bandMoving: sweepAnimation.running

    animatesSheen: !Design.reduceMotion
    increasedContrast: Design.increasedContrast
    dark: Design.dark
    primaryColor: Design.colors.primaryText
    secondaryColor: Design.colors.secondaryText
    sweepsRightToLeft: root.LayoutMirroring.enabled
    Accessible.ignored: true

    onSweepRestarted: {
        if (root.sweeping)
            sweepAnimation.restart()
        else
            sweepAnimation.stop()
    }

    TranscribingSheenTextLayer {
        objectName: "transcribingSheenBase"
        x: -root.textInset
        y: -root.textInset
        width: root.width + 2 * root.textInset
        height: root.height + 2 * root.textInset
        text: root.text
        color: root.restingColor
        style: root.style
    }

    // Seen only through the mask below.
    Item {
        id: sheenSource
        x: -root.textInset
        y: -root.textInset
        width: root.width + 2 * root.textInset
        height: root.height + 2 * root.textInset
        visible: false

        TranscribingSheenTextLayer {
            anchors.fill: parent
            text: root.text
            color: root.sheenColor
            style: root.style
        }
    }

    Item {
        id: bandArea
        anchors.fill: sheenSource
        visible: false

        TranscribingSheenBand {
            id: band
            objectName: "transcribingSheenBand"
            x: -width
            width: root.sweepBandWidth
            height: bandArea.height
            alphas: root.bandAlphas
            locations: root.bandLocations
        }
    }

    OpacityMask {
        objectName: "transcribingSheenMask"
        anchors.fill: sheenSource
        source: sheenSource
        maskSource: bandArea
        visible: root.sweeping
    }

    // The band's centre travels from sweepFromX to sweepToX.
    SequentialAnimation {
        id: sweepAnimation
        loops: Animation.Infinite

        NumberAnimation {
            target: band
            property: "x"
            from: root.sweepFromX - root.sweepBandWidth / 2
            to: root.sweepToX - root.sweepBandWidth / 2
            duration: root.sweepMilliseconds
        }
        PauseAnimation {
            duration: root.pauseMilliseconds
        }
    }
}
