pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A segmented picker: one segment per label, the chosen one raised. Each
// segment is a Tab stop that Space, Return or a click chooses, and the
// screen reader reads it as a checked or unchecked button named by its
// label within the picker's name.
Rectangle {
    id: root
    property list<string> labels
    property int currentIndex: 0
    property string accessibleName
    signal activated(int index)

    implicitWidth: 110
    implicitHeight: 24
    radius: 6
    antialiasing: true
    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.12)
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName

    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: root.labels
            delegate: T.AbstractButton {
                id: segment
                required property int index
                required property string modelData
                objectName: "segment"
                width: (root.width - 4) / Math.max(1, root.labels.length)
                height: root.height - 4
                checkable: false
                checked: segment.index === root.currentIndex
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                text: segment.modelData
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData
                Accessible.checkable: true
                Accessible.checked: segment.checked
                Keys.onReturnPressed: segment.clicked()
                Keys.onEnterPressed: segment.clicked()
                onClicked: {
                    if (root.currentIndex !== segment.index)
                        root.activated(segment.index)
                }

                background: Rectangle {
                    radius: 5
                    antialiasing: true
                    color: segment.checked ? Design.colors.cardBackground : "transparent"
                    border.width: segment.checked ? 1 : 0
                    border.color: Design.colors.withOpacity(Design.colors.secondaryText, 0.15)
                }
                contentItem: Text {
                    text: segment.modelData
                    font.pixelSize: 12
                    font.weight: segment.checked ? Font.Medium : Font.Normal
                    color: segment.checked ? Design.colors.primaryText : Design.colors.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
                FocusRing {
                    target: segment
                    visible: segment.visualFocus
                    cornerRadius: 5
                }
            }
        }
    }
}
