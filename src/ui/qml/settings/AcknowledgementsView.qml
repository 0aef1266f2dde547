pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The acknowledgements page, shown as a sheet of the settings page: the
// model and software credits and the licence texts. Done, and Return
// anywhere on the page, ask the page to close it.
FocusScope {
    id: root
    required property AcknowledgementsViewModel viewModel
    signal done()
    objectName: "acknowledgementsView"
    implicitWidth: 560
    implicitHeight: 640
    Keys.onReturnPressed: root.done()
    Keys.onEnterPressed: root.done()

    Rectangle {
        anchors.fill: parent
        color: Design.colors.appBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            Text {
                objectName: "acknowledgementsTitle"
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            PrimaryButton {
                objectName: "acknowledgementsDone"
                size: PrimaryButton.Compact
                text: root.viewModel.doneText
                focus: true
                Accessible.name: root.viewModel.doneText
                onClicked: root.done()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Design.colors.subtleBorder
        }
        Flickable {
            id: scroll
            objectName: "acknowledgementsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: content.implicitHeight + 40
            Basic.ScrollBar.vertical: Basic.ScrollBar {
                policy: Basic.ScrollBar.AlwaysOn
            }

            FocusReveal {
                flickable: scroll
            }

            ColumnLayout {
                id: content
                x: 20
                y: 20
                width: scroll.width - 40
                spacing: 20

                AcknowledgementsNoticeGroup {
                    objectName: "acknowledgementsModels"
                    Layout.fillWidth: true
                    heading: root.viewModel.modelsHeading
                    notices: root.viewModel.modelNotices
                    onLinkActivated: url => root.viewModel.openLink(url)
                }
                AcknowledgementsNoticeGroup {
                    objectName: "acknowledgementsSoftware"
                    Layout.fillWidth: true
                    heading: root.viewModel.softwareHeading
                    notices: root.viewModel.softwareNotices
                    onLinkActivated: url => root.viewModel.openLink(url)
                }
                ColumnLayout {
                    objectName: "acknowledgementsLicenses"
                    Layout.fillWidth: true
                    spacing: 10
                    AcknowledgementsHeading {
                        text: root.viewModel.licensesHeading
                    }
                    Repeater {
                        model: root.viewModel.licenseDocuments
                        AcknowledgementsLicenseGroup {
                            required property var modelData
                            Layout.fillWidth: true
                            title: modelData.title
                            licenseText: modelData.text
                        }
                    }
                }
            }
        }
    }
}
