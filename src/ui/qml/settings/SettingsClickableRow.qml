pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// The plain, borderless button the action, link and e-mail rows are: the
// whole padded row is the click target, the pointer's hover changes nothing,
// and Tab reaches it with the kit's focus ring. The line inside is the
// content item.
T.AbstractButton {
    id: control
    focusPolicy: Qt.StrongFocus
    hoverEnabled: false
    leftPadding: 20
    rightPadding: 20
    topPadding: 14
    bottomPadding: 14
    implicitWidth: control.implicitContentWidth + control.leftPadding + control.rightPadding
    implicitHeight: control.implicitContentHeight + control.topPadding + control.bottomPadding
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    FocusRing {
        target: control
        visible: control.visualFocus
        anchors.margins: 2
    }
}
