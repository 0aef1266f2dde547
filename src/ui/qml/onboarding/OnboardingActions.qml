pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A step's primary button and, below it, a text link or a space of the
// link's height, so the button never moves.
ColumnLayout {
    id: root
    required property string primaryTitle
    property bool primaryEnabled: true
    property string linkTitle: ""
    readonly property OnboardingPalette colors: OnboardingPalette {}
    readonly property alias primaryButton: primary
    signal primaryClicked()
    signal linkClicked()
    spacing: 14

    PrimaryButton {
        id: primary
        objectName: "onboardingPrimaryButton"
        Layout.alignment: Qt.AlignHCenter
        size: PrimaryButton.Large
        text: root.primaryTitle
        enabled: root.primaryEnabled
        Accessible.name: root.primaryTitle
        onClicked: root.primaryClicked()
    }
    Item {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: 20
        Layout.preferredWidth: link.implicitWidth
        OnboardingTextButton {
            id: link
            objectName: "onboardingLink"
            anchors.centerIn: parent
            visible: root.linkTitle.length > 0
            text: root.linkTitle
            size: 13.5
            color: root.colors.secondaryInk
            onClicked: root.linkClicked()
        }
    }
}
