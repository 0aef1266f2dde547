pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.Ui

// A meeting note's notice that the other participants were not recorded: a
// warning capsule, and when the recording permission is the cause, a link to
// the meeting recording settings or, once the permission waits for a
// restart, the explanation with a restart button. The page decides the
// cause and carries out both actions.
MeetingMissingOtherSideAudioNoticeView {
    id: root
    signal openSettings()
    signal restart()

    dark: Design.dark
    linkHovered: linkHover.hovered && root.showsSettingsLink
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 5

        Rectangle {
            id: marker
            objectName: "meetingOtherSideAudioMissingMarker"
            width: markerRow.implicitWidth + 18
            height: markerRow.implicitHeight + 8
            radius: marker.height / 2
            color: root.capsuleFill
            border.width: 1
            border.color: root.capsuleOutline
            antialiasing: true
            Accessible.role: Accessible.StaticText
            Accessible.name: root.markerTitle

            Row {
                id: markerRow
                x: 9
                y: 4
                spacing: 4

                MurmurSymbol {
                    objectName: "meetingOtherSideAudioMissingIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    size: 10
                    color: root.iconColor
                }
                Text {
                    objectName: "meetingOtherSideAudioMissingTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.markerTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Design.colors.primaryText
                    Accessible.ignored: true
                }
            }
        }

        T.Button {
            id: link
            objectName: "meetingOtherSideAudioPermissionHint"
            visible: root.showsSettingsLink
            leftPadding: 2
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            width: Math.min(link.implicitWidth, column.width)
            implicitWidth: link.implicitContentWidth + link.leftPadding + link.rightPadding
            implicitHeight: link.implicitContentHeight
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Keys.onReturnPressed: link.clicked()
            Keys.onEnterPressed: link.clicked()
            Accessible.name: root.settingsHintSpoken
            Accessible.description: root.settingsHintAction
            onClicked: root.openSettings()

            contentItem: Text {
                text: root.settingsHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 11
                font.weight: Font.Medium
                font.underline: true
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.7)
                Accessible.ignored: true
            }

            // The pointing hand while the pointer rests here (the view keeps
            // the cursor).
            HoverHandler {
                id: linkHover
            }

            FocusRing {
                target: link
                cornerRadius: 3
                visible: link.visualFocus
            }
        }

        Column {
            objectName: "meetingOtherSideAudioRestartOffer"
            visible: root.showsRestartOffer
            leftPadding: 2
            spacing: 6
            width: column.width

            Text {
                objectName: "meetingOtherSideAudioRestartDetail"
                width: parent.width - parent.leftPadding
                text: root.restartDetail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.7)
            }
            SecondaryButton {
                objectName: "meetingOtherSideAudioRestartButton"
                size: PrimaryButton.Compact
                text: root.restartTitle
                Accessible.name: root.restartTitle
                onClicked: root.restart()
            }
        }
    }
}
