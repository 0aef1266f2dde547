pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A note in the home list as it stands until the full note card exists:
// its source, heading, time and text; a click opens its detail page.
T.ItemDelegate {
    id: root
    required property int index
    required property string noteId
    required property string heading
    required property string timestamp
    required property string messageText
    required property string sourceSymbol
    required property bool isPlaying
    signal openRequested(string noteId)

    implicitHeight: column.implicitHeight + root.topPadding + root.bottomPadding
    padding: 16
    // The list holds the keyboard: the arrows move its current row, Return
    // opens it.
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.ListItem
    Accessible.name: root.heading
    Accessible.description: root.messageText
    onClicked: root.openRequested(root.noteId)

    background: Rectangle {
        radius: 12
        antialiasing: true
        color: Design.colors.messageBackground
        border.width: 1
        border.color: root.ListView.isCurrentItem && root.ListView.view.activeFocus
                      ? Design.colors.primaryText : Design.colors.subtleBorder
    }

    // The content sits beside the deferred content item rather than in it,
    // so that its ids may be named.
    Column {
        id: column
        x: root.leftPadding
        y: root.topPadding
        width: root.availableWidth
        spacing: 8
        Row {
            spacing: 8
            width: parent.width
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.sourceSymbol
                size: 12
                color: Design.colors.secondaryText
            }
            Text {
                objectName: "noteHeading"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - timestampText.width - 8
                text: root.heading
                textFormat: Text.PlainText
                color: Design.colors.primaryText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: timestampText
                anchors.verticalCenter: parent.verticalCenter
                text: root.timestamp
                color: Design.colors.tertiaryText
                font.pixelSize: 11
            }
        }
        Text {
            objectName: "noteText"
            width: parent.width
            text: root.messageText
            textFormat: Text.PlainText
            color: Design.colors.messageText
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            lineHeight: 1.2
        }
    }
}
