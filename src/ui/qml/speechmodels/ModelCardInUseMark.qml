pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The checkmark of the model in use. It has no frame of its own: the cards
// place it in a ModelCardSlot.
MurmurSymbol {
    id: root
    objectName: "modelCardInUseMark"
    name: "checkmark"
    size: 15
    font.weight: Font.DemiBold
    color: Design.colors.accent
    Accessible.ignored: false
    Accessible.role: Accessible.Graphic
    Accessible.name: ModelCardSlotTexts.inUseMark
}
