import QtQuick
import Murmurscribe.Ui

// A meeting note's notice over a ground whose pointer is the arrow, so that
// what the pointer shows off the link is known; the notice can be removed.
Item {
    id: host
    property bool shown: true
    property int status: MeetingMissingOtherSideAudioNoticeView.Permission
    property bool needsRestart: false
    property int openSettingsCount: 0
    property int restartCount: 0

    width: 420
    height: 160

    HoverHandler {
        cursorShape: Qt.ArrowCursor
    }

    Loader {
        objectName: "noticeLoader"
        x: 16
        y: 16
        width: host.width - 32
        active: host.shown
        sourceComponent: MeetingMissingOtherSideAudioNotice {
            objectName: "notice"
            status: host.status
            needsRestart: host.needsRestart
            onOpenSettings: host.openSettingsCount += 1
            onRestart: host.restartCount += 1
        }
    }
}
