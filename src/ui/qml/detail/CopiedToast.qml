pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The short confirmation that something was copied, naming it ("Transcript
// Copied"); when it shows and for how long is the page's to say.
MurmurToast {
    systemImage: "checkmark.circle.fill"
    iconColor: Design.colors.accent
    textSize: 13
    maxWidth: 520
}
