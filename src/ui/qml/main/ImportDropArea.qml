pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// Laid over the whole content of the main window: it takes drops of files
// and shows the overlay that invites the drop while one is over the window
// (never during the onboarding). What a drop imports is the view model's
// decision; without media import the window takes no drops at all.
DropArea {
    id: root
    required property ImportAdmissionViewModel viewModel
    required property bool showOnboarding
    // A drag of files is over the window.
    readonly property bool isDragOver: root.containsDrag
    readonly property bool showsOverlay: root.isDragOver && !root.showOnboarding

    objectName: "importDropArea"
    keys: ["text/uri-list"]
    enabled: root.viewModel.isImportAvailable

    onDropped: drop => {
        if (root.viewModel.handleDrop(drop.urls))
            drop.accept(Qt.CopyAction)
        else
            drop.accepted = false
    }

    // Made by the first drag, not at start: its dashed outline is a canvas
    // the size of the window, which would be painted and kept in memory
    // while nothing shows it. Once made it stays for the next drag.
    onShowsOverlayChanged: {
        if (root.showsOverlay)
            overlayHost.active = true
    }
    ComponentHost {
        id: overlayHost
        anchors.fill: parent
        active: false
        component: overlayComponent
    }

    Component {
        id: overlayComponent
        Item {
            id: overlay
            objectName: "dropOverlay"
            // Made at the drag's start: it fades in from nothing as later ones do.
            opacity: 0
            visible: root.showsOverlay || fade.running
            Component.onCompleted: overlay.opacity = Qt.binding(() => root.showsOverlay ? 1 : 0)

            Behavior on opacity {
                NumberAnimation {
                    id: fade
                    duration: Tokens.hoverAnimation.duration
                    easing: Tokens.hoverAnimation.easing
                }
            }

            Rectangle {
                objectName: "dropBackdrop"
                anchors.fill: parent
                color: Design.colors.appBackground
                opacity: 0.9
            }

            Item {
                id: panel
                objectName: "dropPanel"
                anchors.fill: parent
                anchors.margins: 24

                Rectangle {
                    objectName: "dropPanelFill"
                    anchors.fill: parent
                    radius: 16
                    color: Design.colors.secondaryText
                    opacity: 0.06
                    antialiasing: true
                }

                Column {
                    anchors.centerIn: parent
                    spacing: 16

                    MurmurSymbol {
                        objectName: "dropSymbol"
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "arrow.down.doc.fill"
                        size: 48
                        font.weight: Font.Medium
                        color: Design.colors.primaryText
                    }
                    Text {
                        objectName: "dropText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.viewModel.dropToImportText
                        font.pixelSize: 17
                        font.weight: Font.Medium
                        color: Design.colors.primaryText
                    }
                }

                // The dashed outline, stroked centred on the panel's outline, so
                // half of the line lies outside the panel.
                Canvas {
                    id: outline
                    objectName: "dropPanelBorder"
                    readonly property real lineWidth: 3
                    readonly property color strokeColor: Design.colors.primaryText
                    anchors.fill: parent
                    anchors.margins: -outline.lineWidth / 2
                    onStrokeColorChanged: outline.requestPaint()
                    onWidthChanged: outline.requestPaint()
                    onHeightChanged: outline.requestPaint()
                    onPaint: {
                        const context = outline.getContext("2d")
                        context.reset()
                        context.lineWidth = outline.lineWidth
                        context.lineCap = "butt"
                        context.lineJoin = "miter"
                        context.miterLimit = 10
                        // Qt's canvas counts dashes in line widths: 12 on, 6 off.
                        context.setLineDash([4, 2])
                        context.lineDashOffset = 0
                        context.strokeStyle = outline.strokeColor
                        const inset = outline.lineWidth / 2
                        context.beginPath()
                        context.roundedRect(inset, inset, outline.width - 2 * inset, outline.height - 2 * inset, 16, 16)
                        context.stroke()
                    }
                }
            }
        }
    }
}
