pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The video page's cue column: the header with the search toggle, the
// search bar while it shows, and the cues as they load, one row each, the
// playing one kept in the middle while following. A click plays a cue, a
// double click (or the pencil) edits it in place.
Item {
    id: root
    required property VideoSubtitleEditorViewModel page
    readonly property VideoTranscriptSearch search: root.page.search
    readonly property VideoPageFollow follow: root.page.follow

    objectName: "videoCueColumn"

    Column {
        id: top
        y: 14
        width: root.width
        spacing: 8

        VideoTranscriptHeader {
            width: root.width
            search: root.search
            cueCount: root.page.cues.count
        }
        VideoTranscriptSearchBar {
            width: root.width
            search: root.search
        }
    }

    Item {
        id: body
        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: root.width

        Column {
            objectName: "videoCuesLoading"
            anchors.centerIn: parent
            visible: root.page.isLoading
            spacing: 10
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: root.page.isLoading
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.page.loadingText
                font.pixelSize: 10
                color: Design.colors.secondaryText
            }
        }
        Column {
            objectName: "videoCuesEmpty"
            anchors.centerIn: parent
            visible: !root.page.isLoading && root.page.cues.count === 0
            spacing: 10
            MurmurSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "text.bubble"
                size: 28
                color: Design.colors.secondaryText
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.page.emptyText
                font.pixelSize: 11
                color: Design.colors.secondaryText
            }
        }

        ListView {
            id: list
            objectName: "videoCueList"
            anchors.fill: parent
            visible: !root.page.isLoading && root.page.cues.count > 0
            clip: true
            leftMargin: 12
            rightMargin: 12
            // The last row's gap is part of the bottom margin.
            bottomMargin: 16 - list.rowGap
            // The rows lie edge to edge, each with its gap below it in its
            // own slot, and no spacing between them: with spacing, Qt 6.4's
            // ListView fills its cache above the view while the first row's
            // top lies below the cache's edge, yet drops a row whose bottom
            // lies above that edge. With the edge in a gap, each layout drops
            // the row it has just made and makes it again, and when a made
            // row asks for another layout the program never leaves it.
            readonly property real rowGap: 4
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: false
            keyNavigationEnabled: false
            model: root.page.cues
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
            // Where the list lies in the window, for the wheel's pause.
            function reportFrame() {
                root.follow.subtitleListFrame = list.mapToItem(null, 0, 0, list.width, list.height)
            }
            onXChanged: list.reportFrame()
            onYChanged: list.reportFrame()
            onWidthChanged: list.reportFrame()
            onHeightChanged: list.reportFrame()
            Component.onCompleted: list.reportFrame()

            // Centres a row, animated from where the list is.
            function centre(row: int, milliseconds: int) {
                if (row < 0 || row >= list.count)
                    return
                const from = list.contentY
                list.positionViewAtIndex(row, ListView.Center)
                const to = list.contentY
                if (milliseconds <= 0 || Design.reduceMotion || from === to)
                    return
                list.contentY = from
                scroll.to = to
                scroll.duration = milliseconds
                scroll.restart()
            }
            NumberAnimation {
                id: scroll
                target: list
                property: "contentY"
                easing.type: Easing.InOutQuad
            }

            delegate: Item {
                id: slot
                required property int index
                required property string text
                required property real startTime
                required property real endTime
                width: list.width - list.leftMargin - list.rightMargin
                height: row.height + list.rowGap
                onYChanged: row.reportFrame()

                SubtitleSegmentEditView {
                    id: row
                    width: slot.width
                    segmentText: slot.text
                    startTime: slot.startTime
                    endTime: slot.endTime
                    isActive: root.follow.activeSegmentIndex === slot.index
                    isEditing: root.page.editingRow === slot.index
                    editedText: row.isEditing ? root.page.subtitleDraft : ""
                    // The query's text is read so that the marks follow a new one.
                    marks: root.search.activeSearchText === ""
                           ? [] : root.search.marksFor(slot.text,
                                                       root.search.selectedSearchMatchSegmentIndex === slot.index)
                    onSeek: root.page.rowClicked(slot.index)
                    onBeginEditing: root.page.beginEditingSegment(slot.index)
                    onCancelEditing: root.page.endEditing()
                    onSave: root.page.commitSubtitleDraft()
                    onEditedTextEdited: text => root.page.subtitleDraft = text
                    // The playing row tells following where it is.
                    function reportFrame() {
                        if (row.isActive)
                            root.follow.updateBackToCurrentDirection(row.mapToItem(null, 0, 0, row.width, row.height))
                    }
                    onIsActiveChanged: row.reportFrame()
                    Connections {
                        target: list
                        function onContentYChanged() {
                            row.reportFrame()
                        }
                    }
                }
            }
        }

        VideoBackToCurrentOverlay {
            anchors.fill: list
            isPlaying: root.page.player.isPlaying
            isPaused: root.page.player.isPaused
            isFollowPaused: root.follow.followPaused
            pointsUp: root.follow.backToCurrentPointsUp
            onActivated: root.follow.returnToCurrentSegment()
        }
    }

    Connections {
        target: root.follow
        function onScrollToSegmentRequested(index: int, milliseconds: int) {
            list.centre(index, milliseconds)
        }
    }
    Connections {
        target: root.page
        function onScrollToRowRequested(row: int) {
            list.centre(row, 200)
        }
    }
}
