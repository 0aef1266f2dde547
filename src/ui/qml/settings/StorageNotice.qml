pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A warning of the storage card: the warning symbol, a title and a
// description that wrap as far as they need, and whatever the notice offers
// at its end, on the warning colour at a tenth of its strength.
Rectangle {
    id: root
    property string title
    property string description
    default property alias trailing: trailingItems.data

    implicitHeight: row.implicitHeight + 24
    color: Design.colors.withOpacity(Design.colors.warningOrange, 0.1)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 10
        MurmurSymbol {
            Layout.alignment: Qt.AlignVCenter
            name: "exclamationmark.triangle.fill"
            size: 14
            color: Design.colors.warningOrange
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "storageNoticeTitle"
                Layout.fillWidth: true
                visible: root.title.length > 0
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Design.colors.warningOrange
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "storageNoticeDescription"
                Layout.fillWidth: true
                visible: root.description.length > 0
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Design.colors.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Row {
            id: trailingItems
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
