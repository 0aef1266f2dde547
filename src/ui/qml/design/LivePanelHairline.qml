pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The one-point rule between the live panel's sections, across the full
// width it is given. It says nothing, so the screen reader passes over it.
Rectangle {
    objectName: "livePanelHairline"
    implicitHeight: LivePanelStyle.hairlineThickness
    height: LivePanelStyle.hairlineThickness
    color: LivePanelStyle.hairline(Design.colors)
    Accessible.ignored: true
}
