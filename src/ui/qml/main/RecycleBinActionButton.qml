pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A compact secondary button on a card with a quiet label: the Recycle
// Bin's "Empty", "Restore" and "Delete Forever".
SecondaryButton {
    id: root
    property string systemImage
    size: PrimaryButton.Compact
    surface: SecondaryButton.Card
    Accessible.name: root.text

    contentItem: QuietActionLabel {
        title: root.text
        systemImage: root.systemImage
        fontSize: root.metrics.fontSize
        color: root.isDestructive ? Design.colors.errorRed : Design.colors.primaryText
    }
}
