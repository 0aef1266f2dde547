pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A section of the settings page: its header and, 20 points below, a card
// whose rows stand without spacing (the section puts SettingsDivider
// between them) on the card colour at half strength, corners 12 points.
ColumnLayout {
    id: root
    property string title
    default property alias rows: card.data

    spacing: 20

    // A card without a title stands alone.
    SectionHeader {
        objectName: "settingsSectionHeader"
        visible: root.title.length > 0
        title: root.title
    }
    Rectangle {
        objectName: "settingsSectionCard"
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight
        radius: 12
        antialiasing: true
        color: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)

        ColumnLayout {
            id: card
            width: parent.width
            spacing: 0
        }
    }
}
