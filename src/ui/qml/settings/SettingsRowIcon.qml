pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A row's leading symbol at 15 points, centred in a column of fixed width.
Item {
    id: root
    property string name
    property real columnWidth: 24
    Layout.preferredWidth: root.columnWidth
    Layout.alignment: Qt.AlignVCenter
    implicitWidth: root.columnWidth
    implicitHeight: symbol.implicitHeight
    Accessible.ignored: true

    MurmurSymbol {
        id: symbol
        objectName: "settingsRowIcon"
        anchors.centerIn: parent
        name: root.name
        size: 15
        font.weight: Font.Normal
        color: Design.colors.secondaryText
    }
}
