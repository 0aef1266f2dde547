pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murmurscribe.Design

// The filled primary button: a vertical gradient with an inner hairline and
// the control shadow. isInProgress only lightens a disabled button (0.7
// instead of 0.4); it draws no indicator. Reduce motion leaves its press alone.
T.Button {
    id: root
    enum Size { Large, Regular, Compact }
    property int size: PrimaryButton.Regular
    property bool fillsWidth: false
    property bool isInProgress: false
    readonly property buttonMetrics metrics: Tokens.buttonMetrics(root.size)

    horizontalPadding: root.metrics.horizontalPadding
    verticalPadding: 0
    implicitHeight: root.metrics.height
    implicitWidth: Math.max(root.size === PrimaryButton.Large && !root.fillsWidth ? Tokens.largePrimaryButtonMinimumWidth : 0,
                            root.implicitContentWidth + root.leftPadding + root.rightPadding)
    Layout.fillWidth: root.fillsWidth
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    opacity: root.enabled ? 1 : (root.isInProgress ? 0.7 : 0.4)
    scale: root.down ? 0.98 : 1
    Behavior on scale {
        NumberAnimation {
            duration: Tokens.buttonPressAnimation.duration
            easing: Tokens.buttonPressAnimation.easing
        }
    }

    contentItem: Text {
        objectName: "primaryButtonLabel"
        text: root.text
        font.pixelSize: root.metrics.fontSize
        font.weight: Font.DemiBold
        color: Design.colors.primaryButtonLabel
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        elide: Text.ElideRight
        // Shrinks to 80 % of its size before it truncates.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.floor(root.metrics.fontSize * 0.8)
    }

    background: Rectangle {
        objectName: "primaryButtonFill"
        implicitHeight: root.metrics.height
        radius: root.metrics.cornerRadius
        antialiasing: true
        border.width: 1
        border.color: Design.colors.primaryButtonBorder
        gradient: Gradient {
            GradientStop { position: 0; color: Design.colors.primaryButtonFillTop }
            GradientStop { position: 1; color: Design.colors.primaryButtonFillBottom }
        }
    }

    // Under the background shape only, not under the label.
    MurmurShadowControl {
        z: -2
        shadowSource: root.background
        sourceCornerRadius: root.metrics.cornerRadius
        isEnabled: root.enabled
    }

    FocusRing {
        target: root
        cornerRadius: root.metrics.cornerRadius
        visible: root.visualFocus
    }
}
