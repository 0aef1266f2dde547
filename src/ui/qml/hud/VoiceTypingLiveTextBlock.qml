pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The words of the dictation so far: the settled ones in the text colour,
// the changing tail dimmed, at most three lines in view with the newest
// words always shown, and from four lines on the line above them fading out
// at the top. A 13 px zone above the lines keeps the block as high for
// every count. Hidden from the screen reader: the text goes to the
// application in front, which reads it there.
Item {
    id: root
    required property FloatingRecorderViewModel viewModel
    // The measured height of the whole text at its width; a block built
    // while the dictation goes on starts at its predecessor's.
    property real naturalHeight: root.viewModel.rememberedLiveTextHeight
    readonly property var viewport: root.viewModel.liveTextViewport(root.naturalHeight)
    readonly property int lineCount: root.viewport.lineCount
    readonly property bool fades: root.viewport.fades
    readonly property bool animates: !Design.reduceMotion

    objectName: "liveTextBlock"
    implicitWidth: root.viewModel.liveTextWidth
    implicitHeight: viewportItem.y + viewportItem.height
    Accessible.ignored: true

    onLineCountChanged: root.viewModel.noteLiveTextLineCountChanged()
    onVisibleChanged: root.measure()

    // Only a block on screen measures: a hidden one would overwrite the
    // height its successor starts from.
    function measure() {
        if (!root.visible)
            return;
        const lines = liveText.text.length > 0 ? liveText.lineCount : 0;
        const height = lines > 0 ? lines * root.viewModel.liveTextLineHeight
                                   + (lines - 1) * root.viewModel.liveTextLineSpacing : 0;
        if (height === root.naturalHeight)
            return;
        root.naturalHeight = height;
        root.viewModel.rememberLiveTextHeight(height);
    }

    Item {
        id: viewportItem
        objectName: "liveTextViewport"
        y: root.viewport.topPadding
        width: root.viewModel.liveTextWidth
        height: root.viewport.viewportHeight
        clip: true

        Behavior on y {
            enabled: root.animates
            NumberAnimation {
                duration: Tokens.standardAnimation.duration
                easing: Tokens.standardAnimation.easing
            }
        }
        Behavior on height {
            enabled: root.animates
            NumberAnimation {
                duration: Tokens.standardAnimation.duration
                easing: Tokens.standardAnimation.easing
            }
        }

        TextEdit {
            id: liveText
            objectName: "liveText"
            y: root.viewport.textOffset
            width: root.viewModel.liveTextWidth
            readOnly: true
            activeFocusOnPress: false
            selectByMouse: false
            selectByKeyboard: false
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: 13
            color: Design.colors.hudText
            Accessible.ignored: true

            onLineCountChanged: root.measure()
            onTextChanged: root.measure()
            Component.onCompleted: root.measure()

            Behavior on y {
                enabled: root.animates
                NumberAnimation {
                    duration: Tokens.standardAnimation.duration
                    easing: Tokens.standardAnimation.easing
                }
            }

            LiveTextDocument {
                textDocument: liveText.textDocument
                lineHeight: root.viewModel.liveTextLineHeight + root.viewModel.liveTextLineSpacing
                confirmed: root.viewModel.liveConfirmedText
                tail: root.viewModel.liveTentativeText
                confirmedColor: Design.colors.hudText
                tailColor: Design.colors.hudSecondaryText
            }
        }

        // The fade over the top: the ink drawn over the text where a mask
        // would take it away, which looks the same on the opaque ink.
        Rectangle {
            id: fade
            objectName: "liveTextFade"
            readonly property var stops: root.viewModel.liveTextFadeStops(viewportItem.height)
            readonly property color ink: Design.colors.hudBackground
            anchors.fill: parent
            opacity: root.fades ? 1 : 0
            visible: fade.opacity > 0
            gradient: Gradient {
                GradientStop { position: fade.stops[0].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[0].opacity) }
                GradientStop { position: fade.stops[1].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[1].opacity) }
                GradientStop { position: fade.stops[2].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[2].opacity) }
                GradientStop { position: fade.stops[3].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[3].opacity) }
                GradientStop { position: fade.stops[4].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[4].opacity) }
                GradientStop { position: fade.stops[5].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[5].opacity) }
                GradientStop { position: fade.stops[6].location; color: Design.colors.withOpacity(fade.ink, 1 - fade.stops[6].opacity) }
            }
            Behavior on opacity {
                enabled: root.animates
                NumberAnimation {
                    duration: Tokens.standardAnimation.duration
                    easing: Tokens.standardAnimation.easing
                }
            }
        }
    }
}
