pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The floating recorder's content: an optional toast above the capsule of
// the state shown.
Item {
    id: root
    required property FloatingRecorderViewModel viewModel

    objectName: "floatingRecorderView"
    implicitWidth: 112
    implicitHeight: 36
}
