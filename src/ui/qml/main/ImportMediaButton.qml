pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The round import button beside the record button: it opens the panel
// that picks audio and video files. Disabled and dimmed while a recording
// runs, and while this build has no media import, which its tooltip says.
Item {
    id: root
    required property ImportAdmissionViewModel viewModel
    // The record button's idle dot colour, which the row of recording
    // controls passes in.
    property color symbolColor: Design.colors.primaryText
    property real outerPadding: 8

    objectName: "importMediaButton"
    implicitWidth: button.implicitWidth + 2 * root.outerPadding
    implicitHeight: button.implicitHeight + 2 * root.outerPadding

    // On the wrapper, so that the tooltip also explains a disabled button.
    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.viewModel.importButtonHelpText.length > 0
    ToolTip.text: root.viewModel.importButtonHelpText
    ToolTip.delay: 500

    MurmurShadowControl {
        shadowSource: button
        sourceCornerRadius: button.width / 2
    }

    PressButton {
        id: button
        objectName: "importMediaPressButton"
        x: root.outerPadding
        y: root.outerPadding
        pressedScale: 0.92
        focusRingRadius: button.width / 2
        padding: 10.5
        enabled: root.viewModel.isImportAvailable && !root.viewModel.isRecording
        opacity: button.enabled ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: root.viewModel.importButtonAccessibilityLabel
        Accessible.description: root.viewModel.importButtonHelpText
        onClicked: root.viewModel.openImportPanel()

        // Presses land on the circle only, not on the corners of its box.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const radius = button.width / 2
                const dx = point.x - radius
                const dy = point.y - button.height / 2
                return dx * dx + dy * dy <= radius * radius
            }
        }

        // A 17-point frame whatever the glyph's own extent.
        contentItem: Item {
            implicitWidth: 17
            implicitHeight: 17
            MurmurSymbol {
                objectName: "importMediaSymbol"
                anchors.centerIn: parent
                name: "folder.fill.badge.plus"
                size: 17
                color: root.symbolColor
            }
        }

        background: AdaptiveFloatingGlassSurface {
            objectName: "importMediaSurface"
            legacyFill: Design.colors.cardBackground
            legacyBorder: Design.colors.withOpacity(Design.colors.secondaryText, 0.12)
        }
    }
}
