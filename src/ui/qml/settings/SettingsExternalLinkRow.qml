pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A row that opens a web address in the desktop's default browser: the
// icon, the title over the subtitle and an outward arrow. `iconName` names an
// image of the application when `isCustomIcon` is set, else a symbol.
SettingsClickableRow {
    id: root
    property string iconName
    property bool isCustomIcon
    property string title
    property string subtitle
    property url url

    objectName: "settingsExternalLinkRow"
    topPadding: 12
    bottomPadding: 12
    Accessible.name: root.title
    Accessible.description: root.subtitle
    onClicked: Qt.openUrlExternally(root.url)

    contentItem: RowLayout {
        spacing: 12
        SettingsRowIcon {
            visible: !root.isCustomIcon
            name: root.isCustomIcon ? "" : root.iconName
            columnWidth: 28
        }
        Rectangle {
            objectName: "settingsLinkImage"
            visible: root.isCustomIcon
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            radius: 6
            clip: true
            color: "transparent"
            Accessible.ignored: true
            Image {
                anchors.fill: parent
                source: root.isCustomIcon && root.iconName.length > 0 ? "qrc:/Murmurscribe/Images/" + root.iconName + ".png" : ""
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "settingsRowTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Design.colors.primaryText
            }
            Text {
                objectName: "settingsLinkSubtitle"
                Layout.fillWidth: true
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Design.colors.secondaryText
            }
        }
        MurmurSymbol {
            objectName: "settingsRowArrow"
            name: "arrow.up.right"
            size: 11
            font.weight: Font.Medium
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
        }
    }
}
