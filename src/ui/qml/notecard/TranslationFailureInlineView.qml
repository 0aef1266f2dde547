pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A failed translation under the transcript: why it failed, wrapped over as
// many lines as it needs, and a Retry button at the end of its first line
// where trying again can help (not for a missing language pair).
Item {
    id: root
    property translationFailureKind failure
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    signal retry()

    readonly property real horizontalInset: 10
    readonly property real verticalInset: 8
    readonly property real spacing: 8

    objectName: "translationFailureInline"
    implicitWidth: 2 * root.horizontalInset + symbol.implicitWidth + root.spacing + message.implicitWidth
                   + (retryButton.visible ? root.spacing + retryButton.implicitWidth : 0)
    implicitHeight: root.contentBottom + root.verticalInset

    // The row is aligned on its first baseline; whichever item rises highest
    // above it sits at the top inset.
    readonly property real rise: Math.max(message.baselineOffset, symbol.baselineOffset,
                                          retryButton.visible ? retryButton.baselineOffset : 0)
    readonly property real contentBottom: Math.max(message.y + message.height, symbol.y + symbol.height,
                                                   retryButton.visible ? retryButton.y + retryButton.height : 0)

    SurfaceShape {
        anchors.fill: parent
        radius: 10
        fill: Design.colors.withOpacity(Design.colors.secondaryText, 0.06)
        hairline: Design.colors.withOpacity(Design.colors.secondaryText, 0.16)
    }

    MurmurSymbol {
        id: symbol
        objectName: "translationFailureSymbol"
        x: root.horizontalInset
        anchors.baseline: message.baseline
        name: "exclamationmark.circle"
        size: 11
        font.weight: Font.Medium
        color: Design.colors.secondaryText
    }

    Text {
        id: message
        objectName: "translationFailureMessage"
        x: symbol.x + symbol.width + root.spacing
        y: root.verticalInset + root.rise - message.baselineOffset
        // The flexible space between the text and the button is at least the
        // row's spacing; without the button the text takes the row.
        width: Math.max(0, (retryButton.visible ? retryButton.x - root.spacing : root.width - root.horizontalInset)
                           - message.x)
        text: root.failure.message
        font.pixelSize: 11
        wrapMode: Text.Wrap
        color: Design.colors.secondaryText
    }

    T.AbstractButton {
        id: retryButton
        objectName: "translationFailureRetry"
        visible: root.failure.offersRetry
        x: root.width - root.horizontalInset - retryButton.width
        anchors.baseline: message.baseline
        implicitWidth: retryButton.implicitContentWidth
        implicitHeight: retryButton.implicitContentHeight
        padding: 0
        focusPolicy: root.takesTab ? Qt.StrongFocus : Qt.ClickFocus
        text: NoteCardControls.retryTitle
        Accessible.role: Accessible.Button
        Accessible.name: retryButton.text
        Keys.onReturnPressed: root.retry()
        Keys.onEnterPressed: root.retry()
        onClicked: root.retry()
        // A plain button: no chrome, the title dims while pressed.
        opacity: retryButton.down ? 0.6 : 1

        contentItem: Text {
            text: NoteCardControls.retryTitle
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
        }

        FocusRing {
            target: retryButton
            cornerRadius: 3
            visible: retryButton.visualFocus
        }
    }
}
