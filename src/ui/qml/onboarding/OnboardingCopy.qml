pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// A step's title and subtitle, centred.
ColumnLayout {
    id: root
    required property string title
    required property string subtitle
    readonly property OnboardingPalette colors: OnboardingPalette {}
    spacing: 10

    Text {
        objectName: "onboardingTitle"
        Layout.fillWidth: true
        text: root.title
        font.pixelSize: 28
        font.weight: Font.DemiBold
        font.letterSpacing: -0.42
        color: root.colors.ink
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "onboardingSubtitle"
        Layout.maximumWidth: 400
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignHCenter
        text: root.subtitle
        font.pixelSize: 15
        font.weight: Font.Light
        lineHeightMode: Text.FixedHeight
        lineHeight: font.pixelSize * 1.2 + 5
        color: root.colors.secondaryInk
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
