pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Marks a feature as beta: the kit's chip with the localised word, compact
// beside a row's title (Inline) or larger beside a page's (Prominent). The
// screen reader reads the chip's text; the badge adds no name of its own.
MurmurChip {
    id: root
    enum Style { Prominent, Inline }
    property int style: BetaBadge.Prominent
    objectName: "betaBadge"
    size: root.style === BetaBadge.Inline ? MurmurChip.Micro : MurmurChip.Regular
    foreground: Design.colors.primaryText
}
