pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A heading over a card of credits, one row each, a divider between rows.
ColumnLayout {
    id: root
    property string heading
    // Maps of "title", "body" and "links".
    property var notices: []
    signal linkActivated(string url)
    spacing: 10

    AcknowledgementsHeading {
        text: root.heading
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 12
        color: Design.colors.withOpacity(Design.colors.cardBackground, 0.5)
        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 0
            Repeater {
                model: root.notices
                ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    SettingsDivider {
                        Layout.fillWidth: true
                        visible: entry.index > 0
                    }
                    AcknowledgementsNoticeRow {
                        Layout.fillWidth: true
                        title: entry.modelData.title
                        body: entry.modelData.body
                        links: entry.modelData.links
                        onLinkActivated: url => root.linkActivated(url)
                    }
                }
            }
        }
    }
}
