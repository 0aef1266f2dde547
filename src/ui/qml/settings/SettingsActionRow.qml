pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A row that runs an action: the symbol, the title and a chevron on one
// line; each click emits `clicked` once.
SettingsClickableRow {
    id: root
    property string iconName
    property string title

    objectName: "settingsActionRow"
    Accessible.name: root.title

    contentItem: RowLayout {
        spacing: 8
        SettingsRowIcon {
            name: root.iconName
        }
        Text {
            objectName: "settingsRowTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Design.colors.primaryText
        }
        MurmurSymbol {
            objectName: "settingsRowChevron"
            name: "chevron.right"
            size: 12
            font.weight: Font.Medium
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
        }
    }
}
