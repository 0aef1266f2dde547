pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A storage row's leading symbol at 14 points in a column 24 points wide.
Item {
    id: root
    property string name
    Layout.preferredWidth: 24
    Layout.alignment: Qt.AlignVCenter
    implicitWidth: 24
    implicitHeight: symbol.implicitHeight
    Accessible.ignored: true

    MurmurSymbol {
        id: symbol
        objectName: "storageRowIcon"
        anchors.centerIn: parent
        name: root.name
        size: 14
        font.weight: Font.Normal
        color: Design.colors.secondaryText
    }
}
