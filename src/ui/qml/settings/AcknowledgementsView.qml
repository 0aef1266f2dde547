pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The acknowledgements page, shown as a sheet of the settings page; Done
// asks the page to close it.
Rectangle {
    id: root
    required property AcknowledgementsViewModel viewModel
    signal done()
    objectName: "acknowledgementsView"
    color: Design.colors.appBackground
    implicitWidth: 600
    implicitHeight: 500
}
