pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// Where an application update stands, beside the feedback button: nothing
// while there is none, a download symbol to start it, a ring while it
// downloads and a pill that asks to install and restart once it is ready.
Item {
    id: root
    required property SidebarUpdateBadgeViewModel viewModel

    objectName: "sidebarUpdateBadge"
    // Idle takes no space.
    visible: root.viewModel.isAvailable || root.viewModel.isDownloading || root.viewModel.isReady
    // Each part is as large as what it shows; the hidden ones count for nothing.
    implicitWidth: Math.max(available.visible ? available.implicitWidth : 0,
                            downloading.visible ? downloading.implicitWidth : 0,
                            ready.visible ? ready.implicitWidth : 0)
    implicitHeight: Math.max(available.visible ? available.implicitHeight : 0,
                             downloading.visible ? downloading.implicitHeight : 0,
                             ready.visible ? ready.implicitHeight : 0)

    T.AbstractButton {
        id: available
        objectName: "updateAvailableButton"
        anchors.centerIn: parent
        visible: root.viewModel.isAvailable
        implicitWidth: 6 + downloadSymbol.implicitWidth + 6
        implicitHeight: 6 + downloadSymbol.implicitHeight + 6
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: root.viewModel.tooltip
        Keys.onReturnPressed: available.clicked()
        Keys.onEnterPressed: available.clicked()
        onClicked: root.viewModel.activate()
        Basic.ToolTip.visible: available.hovered
        Basic.ToolTip.text: root.viewModel.tooltip
        background: Rectangle {
            objectName: "updateAvailableHoverFill"
            radius: 6
            antialiasing: true
            color: available.hovered ? Design.colors.hoverFill : "transparent"
            Behavior on color {
                enabled: !Design.reduceMotion
                ColorAnimation {
                    duration: Tokens.hoverAnimation.duration
                    easing: Tokens.hoverAnimation.easing
                }
            }
        }
        MurmurSymbol {
            id: downloadSymbol
            anchors.centerIn: parent
            name: "arrow.down.circle.fill"
            size: 16
            font.weight: Font.Medium
            color: Design.colors.primaryText
        }
        FocusRing {
            target: available
            cornerRadius: 6
            visible: available.visualFocus
        }
    }

    Item {
        id: downloading
        objectName: "updateDownloading"
        anchors.centerIn: parent
        visible: root.viewModel.isDownloading
        implicitWidth: 5 + 17 + 5
        implicitHeight: 5 + 17 + 5
        Accessible.role: Accessible.ProgressBar
        Accessible.name: root.viewModel.tooltip
        Accessible.description: root.viewModel.accessibleValue
        HoverHandler {
            id: downloadingHover
        }
        Basic.ToolTip.visible: downloadingHover.hovered
        Basic.ToolTip.text: root.viewModel.tooltip
        // One ring for the whole download: it keeps its place when the size
        // becomes known and the turning quarter gives way to the arc. Made
        // from its file when a download first shows, so that the shapes
        // module it draws with loads then, not with every window's start.
        ComponentHost {
            anchors.centerIn: parent
            fillsHost: false
            active: downloading.visible
            source: Qt.resolvedUrl("UpdateDownloadRing.qml")
            boundProperties: ({
                fraction: () => root.viewModel.arcFraction,
                determinate: () => root.viewModel.hasProgress
            })
        }
    }

    T.AbstractButton {
        id: ready
        objectName: "updateReadyButton"
        anchors.centerIn: parent
        visible: root.viewModel.isReady
        implicitWidth: 8 + readyLabel.implicitWidth + 8
        implicitHeight: 4 + readyLabel.implicitHeight + 4
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        opacity: ready.hovered ? 0.85 : 1
        Behavior on opacity {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: readyLabel.text
        Accessible.description: root.viewModel.tooltip
        Keys.onReturnPressed: ready.clicked()
        Keys.onEnterPressed: ready.clicked()
        onClicked: root.viewModel.activate()
        Basic.ToolTip.visible: ready.hovered
        Basic.ToolTip.text: root.viewModel.tooltip
        background: Rectangle {
            objectName: "updateReadyPill"
            radius: height / 2
            antialiasing: true
            color: Design.colors.primaryText
        }
        Text {
            id: readyLabel
            objectName: "updateReadyLabel"
            anchors.centerIn: parent
            text: root.viewModel.badgeText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            maximumLineCount: 1
            color: Design.dark ? Qt.rgba(20 / 255, 20 / 255, 19 / 255, 1) : Qt.rgba(250 / 255, 249 / 255, 246 / 255, 1)
            Accessible.ignored: true
        }
        FocusRing {
            target: ready
            cornerRadius: ready.height / 2
            visible: ready.visualFocus
        }
    }
}
