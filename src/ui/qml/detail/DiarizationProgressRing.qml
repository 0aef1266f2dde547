pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Murmurscribe.Design
import Murmurscribe.Ui

// A small ring telling how far speaker identification has come: a faint
// track with an arc from twelve o'clock that grows clockwise, or, while the
// run cannot tell, a quarter arc turning for as long as the ring shows, with
// the percentage beside it when asked. Decorative: the toolbar button that
// holds it speaks the progress.
DiarizationProgressRingView {
    id: root
    // Turns on when the ring first shows and stays on.
    property bool spinning: false
    readonly property real ringSize: 14
    readonly property real lineWidth: 2

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.ignored: true
    Component.onCompleted: root.spinning = true

    // The arc's drawn part; follows the progress over a short ease.
    property real shownFraction: root.drawnFraction
    Behavior on shownFraction {
        enabled: root.determinate
        NumberAnimation {
            objectName: "diarizationRingProgressAnimation"
            duration: root.progressAnimationMilliseconds
            easing: root.progressEasing
        }
    }

    Row {
        id: row
        spacing: 4

        Item {
            id: ring
            objectName: "diarizationRing"
            width: root.ringSize
            height: root.ringSize
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            // Multisampled, so the thin arcs are smooth with the GL renderer
            // too (the software one smooths them itself).
            layer.enabled: true
            layer.samples: 4

            // Made anew each time the ring enters a window. Qt's software
            // renderer keeps, for each shape, the node it last drew into and
            // takes a new node at that same address for the old one, so a
            // shape that left its window and came back could write past its
            // new node; and the turning, which stops as the ring leaves,
            // would not start again.
            // (A repeater of one rather than a loader: Qt 6.4's loader refuses
            // a bound inline component.)
            Repeater {
                model: ring.Window.window !== null ? 1 : 0
                delegate: Item {
                    width: ring.width
                    height: ring.height
                    Shape {
                        objectName: "diarizationRingTrack"
                        anchors.fill: parent
                        ShapePath {
                            strokeWidth: root.lineWidth
                            strokeColor: Design.colors.withOpacity(Design.colors.secondaryText, 0.16)
                            fillColor: "transparent"
                            capStyle: ShapePath.FlatCap
                            PathAngleArc {
                                centerX: root.ringSize / 2
                                centerY: root.ringSize / 2
                                radiusX: (root.ringSize - root.lineWidth) / 2
                                radiusY: (root.ringSize - root.lineWidth) / 2
                                startAngle: 0
                                sweepAngle: 360
                            }
                        }
                    }

                    Shape {
                        id: arc
                        objectName: "diarizationRingArc"
                        anchors.fill: parent
                        ShapePath {
                            strokeWidth: root.lineWidth
                            strokeColor: Design.colors.primaryText
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            // Twelve o'clock, clockwise.
                            PathAngleArc {
                                centerX: root.ringSize / 2
                                centerY: root.ringSize / 2
                                radiusX: (root.ringSize - root.lineWidth) / 2
                                radiusY: (root.ringSize - root.lineWidth) / 2
                                startAngle: -90
                                sweepAngle: 360 * (root.determinate ? root.shownFraction : root.indeterminateFraction)
                            }
                        }
                    }

                    RotationAnimator {
                        objectName: "diarizationRingSpin"
                        target: arc
                        from: 0
                        to: 360
                        duration: root.spinMilliseconds
                        loops: Animation.Infinite
                        running: root.spinning && !root.determinate
                        onRunningChanged: {
                            if (!running)
                                arc.rotation = 0
                        }
                    }
                }
            }
        }

        Text {
            objectName: "diarizationRingPercent"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.percentShown
            text: root.percentText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Design.colors.secondaryText
            Accessible.ignored: true
        }
    }
}
