pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The transcript search of the video page, under the list's header while
// it is open: the field (Escape closes the search), its clear button, and
// once something is typed the count of matching cues with the steps to the
// previous and next one. It slides in from the top and fades; its height
// eases with it so the list below moves along. 16 points in from either
// side. The keyboard comes to the field when the search asks for it, and
// the search hears when it leaves.
Item {
    id: root
    required property VideoTranscriptSearch search
    readonly property bool shown: root.search.isTranscriptSearchVisible
    readonly property bool hasText: root.search.transcriptSearchText.length > 0

    // Room around the bar for the field's focus ring, which the clip would
    // otherwise cut.
    readonly property real ringRoom: 3

    objectName: "videoTranscriptSearchBar"
    implicitHeight: root.shown ? bar.implicitHeight + 2 * root.ringRoom : 0
    visible: root.shown || heightAnimation.running
    clip: true
    Behavior on implicitHeight {
        enabled: !Design.reduceMotion
        NumberAnimation {
            id: heightAnimation
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }

    Connections {
        target: root.search
        function onFocusChanged() {
            if (root.search.isTranscriptSearchFocused && !field.activeFocus)
                field.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    Row {
        id: bar
        x: 16
        y: root.shown || Design.reduceMotion ? root.ringRoom : -bar.implicitHeight
        width: root.width - 32
        spacing: 8
        opacity: root.shown ? 1 : 0
        Behavior on y {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
        Behavior on opacity {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }

        Rectangle {
            id: box
            objectName: "videoTranscriptSearchBox"
            width: bar.width - (root.hasText ? steps.width + bar.spacing : 0)
            height: fieldRow.implicitHeight + 12
            radius: 6
            antialiasing: true
            color: Design.colors.cardBackground
            // The field draws no frame; the box shows where the keyboard is.
            FocusRing {
                target: box
                visible: field.activeFocus
            }

            Row {
                id: fieldRow
                x: 9
                anchors.verticalCenter: parent.verticalCenter
                width: box.width - 18
                spacing: 7

                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 11
                    color: Design.colors.secondaryText
                }
                TextField {
                    id: field
                    objectName: "videoTranscriptSearchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: fieldRow.width - 11 - fieldRow.spacing - (clear.visible ? clear.width + fieldRow.spacing : 0)
                    padding: 0
                    background: Item {}
                    placeholderText: VideoTranscriptSearchTexts.searchPlaceholder
                    placeholderTextColor: Design.colors.tertiaryText
                    color: Design.colors.primaryText
                    font.pixelSize: 12
                    text: root.search.transcriptSearchText
                    onTextEdited: root.search.transcriptSearchText = field.text
                    onActiveFocusChanged: root.search.isTranscriptSearchFocused = field.activeFocus
                    Keys.onEscapePressed: root.search.closeTranscriptSearch()
                    Accessible.name: VideoTranscriptSearchTexts.searchPlaceholder
                }
                PressButton {
                    id: clear
                    objectName: "videoTranscriptSearchClear"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.hasText
                    padding: 0
                    pressedScale: 0.9
                    focusRingRadius: 7
                    // Tab reaches it, a click leaves the keyboard in the field:
                    // a field that lost it to a click here would close the
                    // search it just emptied.
                    focusPolicy: Qt.TabFocus
                    Accessible.name: VideoTranscriptSearchTexts.clearSearch
                    contentItem: MurmurSymbol {
                        name: "xmark.circle.fill"
                        size: 12
                        color: Design.colors.secondaryText
                    }
                    onClicked: {
                        root.search.transcriptSearchText = ""
                        field.forceActiveFocus(Qt.OtherFocusReason)
                    }
                }
            }
        }

        Row {
            id: steps
            anchors.verticalCenter: box.verticalCenter
            visible: root.hasText
            spacing: 8

            Text {
                objectName: "videoTranscriptSearchCount"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(34, implicitWidth)
                horizontalAlignment: Text.AlignHCenter
                text: root.search.transcriptSearchCountText
                font.family: "monospace"
                font.pixelSize: 10
                color: Design.colors.secondaryText
            }
            SearchStepButton {
                objectName: "videoTranscriptSearchPrevious"
                symbol: "chevron.up"
                Accessible.name: VideoTranscriptSearchTexts.previousResult
                onClicked: root.search.stepTranscriptSearch(-1)
            }
            SearchStepButton {
                objectName: "videoTranscriptSearchNext"
                symbol: "chevron.down"
                Accessible.name: VideoTranscriptSearchTexts.nextResult
                onClicked: root.search.stepTranscriptSearch(1)
            }
        }
    }

    // A step to the previous or next matching cue; like the clear button it
    // leaves the keyboard in the field when clicked.
    component SearchStepButton: PressButton {
        id: step
        property string symbol
        anchors.verticalCenter: parent.verticalCenter
        padding: 2
        pressedScale: 0.9
        focusPolicy: Qt.TabFocus
        enabled: root.search.hasMatches
        opacity: step.enabled ? 1 : 0.4
        contentItem: MurmurSymbol {
            name: step.symbol
            size: 11
            color: Design.colors.secondaryText
        }
    }
}
