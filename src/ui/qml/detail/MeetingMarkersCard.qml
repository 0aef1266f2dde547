pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A meeting note's markers above its transcript: a card with the section's
// title and a row of chips, one per marker in time order, scrolled sideways
// when they do not fit. A chip plays the note from its marker; Tab reaches
// each chip and Space presses it.
Item {
    id: root
    required property DetailMeetingMarkers markers

    objectName: "meetingMarkersCard"
    visible: root.markers.hasMarkers
    // 4 points above the card and 10 below it.
    implicitHeight: root.visible ? card.height + 14 : 0

    Rectangle {
        id: card
        x: 16
        y: 4
        width: root.width - 32
        height: section.implicitHeight + 24
        radius: 12
        antialiasing: true
        color: Design.colors.cardBackground

        Column {
            id: section
            x: 12
            y: 12
            width: card.width - 24
            spacing: 8

            Row {
                objectName: "meetingMarkersTitle"
                spacing: 4
                Accessible.role: Accessible.Heading
                Accessible.name: root.markers.sectionTitle
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bookmark.fill"
                    size: 12
                    font.weight: Font.DemiBold
                    color: Design.colors.secondaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.markers.sectionTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Design.colors.secondaryText
                    Accessible.ignored: true
                }
            }

            // Sideways, without scroll bars; a chip that takes the keyboard
            // is scrolled into view.
            Flickable {
                id: strip
                objectName: "meetingMarkerStrip"
                width: section.width
                // Room for the chips' focus rings.
                height: chips.implicitHeight + 6
                contentWidth: chips.implicitWidth + 6
                contentHeight: strip.height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                interactive: strip.contentWidth > strip.width

                function reveal(item: Item) {
                    const left = item.x + chips.x - 3
                    const right = item.x + chips.x + item.width + 3
                    if (left < strip.contentX)
                        strip.contentX = Math.max(0, left)
                    else if (right > strip.contentX + strip.width)
                        strip.contentX = Math.min(strip.contentWidth - strip.width, right - strip.width)
                }

                Row {
                    id: chips
                    x: 3
                    y: 3
                    spacing: 8

                    Repeater {
                        model: root.markers.chips
                        delegate: PressButton {
                            id: chip
                            required property var modelData
                            required property int index
                            objectName: "meetingMarkerChip"
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 6
                            bottomPadding: 6
                            focusPolicy: Qt.StrongFocus
                            focusRingRadius: chip.height / 2
                            Accessible.role: Accessible.Button
                            Accessible.name: chip.modelData.accessibleName
                            ToolTip.visible: chip.hovered
                            ToolTip.text: chip.modelData.help
                            ToolTip.delay: 500
                            onClicked: root.markers.playFromMarker(chip.index)
                            onActiveFocusChanged: {
                                if (chip.activeFocus)
                                    strip.reveal(chip)
                            }

                            background: Rectangle {
                                radius: height / 2
                                antialiasing: true
                                color: Design.colors.withOpacity(Design.colors.primaryText, 0.10)
                                border.width: 1
                                border.color: Design.colors.withOpacity(Design.colors.primaryText, 0.18)
                            }
                            contentItem: Row {
                                spacing: 5
                                MurmurSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "play.fill"
                                    size: 8
                                    font.weight: Font.Bold
                                    color: Design.colors.primaryText
                                }
                                Text {
                                    objectName: "meetingMarkerTime"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: chip.modelData.time
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    font.family: "monospace"
                                    color: Design.colors.primaryText
                                    Accessible.ignored: true
                                }
                                Text {
                                    objectName: "meetingMarkerTitle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: chip.modelData.title.length > 0
                                    text: chip.modelData.title
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    color: Design.colors.primaryText
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
