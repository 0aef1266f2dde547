pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// The list a note's target language is picked from when none is saved yet:
// a heading over every target language in list order, none marked, in a
// scrolling list at most 300 high. A language no translator reaches from the
// note's language is shown disabled; the keyboard passes over it. A pick reports the language's code;
// Escape reports that the user closed it. The keyboard starts on the first
// row; Tab, Up and Down move between rows, Return and Space pick.
FocusScope {
    id: root
    // {code, name, usable} in list order.
    property var languages: []
    property string heading
    // Off where a popup's own background, of the same colour, is drawn behind it.
    property bool drawsBackground: true
    signal picked(string code)
    signal dismissed()

    objectName: "translationTargetPicker"
    implicitWidth: 220
    implicitHeight: column.implicitHeight
    Keys.onEscapePressed: root.dismissed()

    // The usable row the keyboard moves to, from `index` on in the
    // direction of `step`, kept in sight; none past either end.
    function focusRow(index: int, step: int) {
        for (let at = index; at >= 0 && at < rowRepeater.count; at += step) {
            const row = rowRepeater.itemAt(at)
            if (row && row.enabled) {
                row.forceActiveFocus(Qt.TabFocusReason)
                root.reveal(row)
                return
            }
        }
    }
    // The last row brings the list's padding below it into sight too.
    function reveal(row: Item) {
        const top = row.y
        const bottom = row.y + row.height + (row === rowRepeater.itemAt(rowRepeater.count - 1) ? rows.bottomPadding : 0)
        if (top < scroller.contentY)
            scroller.contentY = top
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = bottom - scroller.height
    }

    Rectangle {
        anchors.fill: parent
        visible: root.drawsBackground
        color: Design.colors.appBackground
    }

    Column {
        id: column
        width: root.width
        spacing: 6
        Text {
            objectName: "translationTargetHeading"
            width: column.width
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            text: root.heading
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: root.heading
        }
        Flickable {
            id: scroller
            objectName: "translationTargetScroll"
            width: column.width
            height: Math.min(300, rows.implicitHeight)
            contentWidth: scroller.width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Basic.ScrollBar.vertical: Basic.ScrollBar {
                objectName: "translationTargetScrollBar"
                policy: scroller.contentHeight > scroller.height ? Basic.ScrollBar.AlwaysOn
                                                                 : Basic.ScrollBar.AsNeeded
            }
            Column {
                id: rows
                x: 6
                width: scroller.width - 12
                bottomPadding: 8
                Repeater {
                    id: rowRepeater
                    model: root.languages
                    delegate: TranslationTargetLanguageRow {
                        id: row
                        required property int index
                        required property var modelData
                        objectName: "translationTargetRow-" + row.modelData.code
                        width: rows.width
                        name: row.modelData.name
                        enabled: row.modelData.usable !== false
                        focus: row.index === 0 && row.enabled
                        onActiveFocusChanged: {
                            if (row.activeFocus)
                                root.reveal(row)
                        }
                        Keys.onUpPressed: root.focusRow(row.index - 1, -1)
                        Keys.onDownPressed: root.focusRow(row.index + 1, 1)
                        onClicked: root.picked(row.modelData.code)
                    }
                }
            }
        }
    }
}
