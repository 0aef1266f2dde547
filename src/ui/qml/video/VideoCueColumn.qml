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
            spacing: 4
            leftMargin: 12
            rightMargin: 12
            bottomMargin: 16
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

            // The row's startTime and endTime come from the cue's roles.
            delegate: SubtitleSegmentEditView {
                id: row
                required property int index
                required property string text
                width: list.width - list.leftMargin - list.rightMargin
                segmentText: row.text
                isActive: root.follow.activeSegmentIndex === row.index
                isEditing: root.page.editingRow === row.index
                editedText: row.isEditing ? root.page.subtitleDraft : ""
                // The query's text is read so that the marks follow a new one.
                marks: root.search.activeSearchText === ""
                       ? [] : root.search.marksFor(row.text, root.search.selectedSearchMatchSegmentIndex === row.index)
                onSeek: root.page.rowClicked(row.index)
                onBeginEditing: root.page.beginEditingSegment(row.index)
                onCancelEditing: root.page.endEditing()
                onSave: root.page.commitSubtitleDraft()
                onEditedTextEdited: text => root.page.subtitleDraft = text
                // The playing row tells following where it is.
                function reportFrame() {
                    if (row.isActive)
                        root.follow.updateBackToCurrentDirection(row.mapToItem(null, 0, 0, row.width, row.height))
                }
                onYChanged: row.reportFrame()
                onIsActiveChanged: row.reportFrame()
                Connections {
                    target: list
                    function onContentYChanged() {
                        row.reportFrame()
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
