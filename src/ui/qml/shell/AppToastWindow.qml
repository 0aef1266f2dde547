pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Murmurscribe.Design

// The application's toast: the kit's toast on a transparent, click-through
// window that takes no focus, padded 20 above, 28 on each side and 42 below
// so that its shadow has room.
Window {
    id: root
    required property string message
    readonly property int padTop: 20
    readonly property int padSide: 28
    readonly property int padBottom: 42
    readonly property real toastWidth: toast.implicitWidth
    readonly property real toastHeight: toast.implicitHeight

    objectName: "appToastWindow"
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowTransparentForInput
    color: "transparent"
    width: root.toastWidth + 2 * root.padSide
    height: root.toastHeight + root.padTop + root.padBottom

    MurmurToast {
        id: toast
        objectName: "appToast"
        x: root.padSide
        y: root.padTop
        message: root.message
        iconColor: Qt.rgba(244 / 255, 243 / 255, 239 / 255, 1)
        textSize: 13
        maxWidth: 420
    }
}
