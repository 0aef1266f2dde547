import QtQuick
import Murmurscribe.Ui

// A frame item of 160 × 80 on a white ground with a margin of 20, so that
// its bars, its picture and what it leaves unpainted tell apart.
Rectangle {
    width: 200
    height: 120
    color: "white"

    VideoFrameItem {
        objectName: "frames"
        x: 20
        y: 20
        width: 160
        height: 80
    }
}
