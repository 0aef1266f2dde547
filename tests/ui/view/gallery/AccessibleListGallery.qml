import QtQuick
import QtQuick.Controls.Basic as Basic

// A list that reuses its rows, as the home list and the live panel's lists
// do: rows named by their model text, a header and a footer, a scroll bar.
Item {
    id: root
    width: 300
    height: 200

    function scrollToEnd() {
        list.positionViewAtEnd()
    }
    function scrollToStart() {
        list.positionViewAtBeginning()
    }
    function keepOnly(text) {
        for (let row = rows.count - 1; row >= 0; --row) {
            if (rows.get(row).line !== text)
                rows.remove(row)
        }
    }
    function insertFirst(text) {
        rows.insert(0, {line: text})
    }

    ListModel {
        id: rows
        Component.onCompleted: {
            for (let row = 0; row < 20; ++row)
                rows.append({line: "Line " + row})
        }
    }

    ListView {
        id: list
        objectName: "list"
        anchors.fill: parent
        clip: true
        reuseItems: true
        model: rows
        Accessible.role: Accessible.List
        Accessible.name: "Lines"
        header: Text {
            height: 20
            text: "Header"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: Text {
            height: 20
            text: "Footer"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        delegate: Item {
            id: row
            required property string line
            width: ListView.view.width
            height: 40
            // As a card does: the row itself is ignored, its text speaks.
            Accessible.ignored: true
            Text {
                text: row.line
                Accessible.role: Accessible.StaticText
                Accessible.name: row.line
            }
        }
        Basic.ScrollBar.vertical: Basic.ScrollBar {
            Accessible.name: "Scroll"
        }
    }
}
