pragma ComponentBehavior: Bound
import QtQuick

// One line of hint under a step's copy, shrinking a little before it
// truncates. There is no settings pane to link to here, so it is the
// instruction alone.
Text {
    id: root
    readonly property OnboardingPalette colors: OnboardingPalette {}
    objectName: "onboardingHint"
    font.pixelSize: 13
    color: root.colors.tertiaryInk
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    maximumLineCount: 1
    elide: Text.ElideRight
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: 11
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
