pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// One step laid out: the illustration, the copy, a status row and the
// actions, in frames of fixed height so the title and the buttons stand at the
// same place on every step. The free height goes above (a third) and below.
Item {
    id: root
    required property string title
    required property string subtitle
    required property string primaryTitle
    property bool primaryEnabled: true
    property string linkTitle: ""
    // The illustration and the status row, each filling its frame.
    property alias hero: heroHost.data
    property alias status: statusHost.data
    readonly property alias primaryButton: actions.primaryButton
    signal primaryClicked()
    signal linkClicked()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        spacing: 0

        Item { Layout.fillHeight: true; Layout.minimumHeight: 24 }
        Item {
            id: heroHost
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 112
            Layout.fillWidth: true
            Layout.bottomMargin: 24
        }
        OnboardingCopy {
            Layout.fillWidth: true
            Layout.preferredHeight: 132
            Layout.alignment: Qt.AlignTop
            title: root.title
            subtitle: root.subtitle
        }
        Item {
            id: statusHost
            Layout.fillWidth: true
            Layout.preferredHeight: 64
        }
        OnboardingActions {
            id: actions
            Layout.alignment: Qt.AlignHCenter
            primaryTitle: root.primaryTitle
            primaryEnabled: root.primaryEnabled
            linkTitle: root.linkTitle
            onPrimaryClicked: root.primaryClicked()
            onLinkClicked: root.linkClicked()
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 24 }
        Item { Layout.fillHeight: true }
    }
}
