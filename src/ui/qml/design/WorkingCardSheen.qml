pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The sheen over a card whose note is being worked on: placed over the card
// while it works and removed when the work ends. It follows its window's
// appearance; under reduce motion the band stays hidden and only the dim and
// the gloss show. Decorative, so the screen reader skips it.
WorkingCardSheenItem {
    objectName: "workingCardSheen"
    animates: !Design.reduceMotion
    increasedContrast: Design.increasedContrast
    dark: Design.dark
    Accessible.ignored: true
}
