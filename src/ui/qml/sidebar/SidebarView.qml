pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The main window's left column: the application's icon and name, the five
// destinations with the history categories folded out under Home, free
// space, the model and language section, and the footer with the version
// link, the feedback button and the update badge. One highlight slides
// behind the selected destination's row (it jumps under reduce motion);
// Home under a chosen category has none, the category's row shows the
// choice. The page shown belongs to the main window: a row's click goes
// through the view model.
Rectangle {
    id: root
    required property SidebarViewModel viewModel
    objectName: "sidebar"
    color: Design.colors.sidebarBackground

    // Where the model and language section goes (its rows, language first).
    property alias modelAndLanguageSlot: modelAndLanguage
    // Where the footer's feedback button and update badge go, side by side.
    property alias feedbackSlot: feedback
    property alias updateBadgeSlot: updateBadge
    // The footer's two parts; null leaves a part out.
    property SidebarFeedbackViewModel feedbackModel: null
    property SidebarUpdateBadgeViewModel updateBadgeModel: null
    // The model and language rows; null leaves the section empty.
    property SidebarModelSwitcherViewModel modelSwitcherModel: null

    SidebarFilterMenu {
        id: filterMenu
        viewModel: root.viewModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Row {
            objectName: "sidebarHeader"
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 20
            Layout.bottomMargin: 16
            spacing: 8
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                Accessible.ignored: true
                Image {
                    id: appIcon
                    objectName: "sidebarAppIcon"
                    anchors.fill: parent
                    visible: root.viewModel.appIconSource.length > 0 && appIcon.status === Image.Ready
                    source: root.viewModel.appIconSource
                    sourceSize.width: 56
                    sourceSize.height: 56
                    fillMode: Image.Stretch
                    smooth: true
                    Accessible.ignored: true
                }
                MurmurSymbol {
                    objectName: "sidebarAppSymbol"
                    anchors.centerIn: parent
                    visible: !appIcon.visible
                    name: "waveform"
                    size: 20
                    font.weight: Font.Medium
                    color: Design.colors.primaryText
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.appName
                color: Design.colors.primaryText
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }

        Item {
            id: navigation
            objectName: "sidebarNavigation"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            implicitHeight: entries.implicitHeight

            Rectangle {
                id: highlight
                objectName: "sidebarHighlight"
                // The entry of the highlighted destination; its row is at its
                // top, the history filters below it are not covered.
                readonly property Item entry: {
                    const row = root.viewModel.highlightedIndex
                    return entryRepeater.count > row && row >= 0 ? entryRepeater.itemAt(row) : null
                }
                readonly property real targetY: highlight.entry ? highlight.entry.y : 0
                visible: highlight.entry !== null
                width: navigation.width
                height: highlight.entry ? (highlight.entry as SidebarEntry).row.height : 0
                y: highlight.targetY
                radius: 6
                antialiasing: true
                color: Design.colors.sidebarSelected
                Behavior on y {
                    enabled: !Design.reduceMotion && highlight.visible
                    NumberAnimation {
                        duration: Tokens.springAnimation.duration
                        easing: Tokens.springAnimation.easing
                    }
                }
            }

            Column {
                id: entries
                width: navigation.width
                spacing: 4
                Repeater {
                    id: entryRepeater
                    model: root.viewModel.navigation
                    delegate: SidebarEntry {
                        viewModel: root.viewModel
                        width: entries.width
                        onFilterMenuRequested: (row, filter, isMeeting, x, y, byKeyboard) => filterMenu.openFor(
                                                   row, filter, isMeeting, x, y, byKeyboard)
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Item {
            id: modelAndLanguage
            objectName: "sidebarModelLanguageSlot"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 6
            implicitHeight: childrenRect.height

            Repeater {
                model: root.modelSwitcherModel !== null ? [root.modelSwitcherModel] : []
                delegate: SidebarModelSwitcher {
                    required property SidebarModelSwitcherViewModel modelData
                    width: modelAndLanguage.width
                    viewModel: modelData
                }
            }
        }

        ColumnLayout {
            objectName: "sidebarFooter"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 10
            spacing: 4

            T.AbstractButton {
                id: versionLink
                objectName: "sidebarVersionLink"
                visible: root.viewModel.showsVersionLink
                leftPadding: 12
                rightPadding: 12
                topPadding: 2
                bottomPadding: 2
                focusPolicy: Qt.StrongFocus
                text: root.viewModel.versionText
                implicitWidth: versionLabel.implicitWidth + versionLink.leftPadding + versionLink.rightPadding
                implicitHeight: versionLabel.implicitHeight + versionLink.topPadding + versionLink.bottomPadding
                Accessible.role: Accessible.Link
                Accessible.name: versionLink.text
                Keys.onReturnPressed: versionLink.clicked()
                Keys.onEnterPressed: versionLink.clicked()
                onClicked: root.viewModel.openChangelog()
                Text {
                    id: versionLabel
                    x: versionLink.leftPadding
                    y: versionLink.topPadding
                    text: versionLink.text
                    color: Design.colors.tertiaryText
                    font.pixelSize: 10
                    Accessible.ignored: true
                }
                FocusRing {
                    target: versionLink
                    cornerRadius: 4
                    visible: versionLink.visualFocus
                }
            }

            // The feedback button takes the width the badge leaves, so neither
            // moves when "Feedback" turns into a wider confirmation.
            RowLayout {
                Layout.fillWidth: true
                spacing: 2
                Item {
                    id: feedback
                    objectName: "sidebarFeedbackSlot"
                    Layout.fillWidth: root.feedbackModel !== null
                    implicitHeight: childrenRect.height
                    Repeater {
                        model: root.feedbackModel !== null ? [root.feedbackModel] : []
                        delegate: SidebarFeedbackButton {
                            required property SidebarFeedbackViewModel modelData
                            width: feedback.width
                            viewModel: modelData
                        }
                    }
                }
                Item {
                    id: updateBadge
                    objectName: "sidebarUpdateBadgeSlot"
                    implicitWidth: childrenRect.width
                    implicitHeight: childrenRect.height
                    Repeater {
                        model: root.updateBadgeModel !== null ? [root.updateBadgeModel] : []
                        delegate: SidebarUpdateBadge {
                            required property SidebarUpdateBadgeViewModel modelData
                            viewModel: modelData
                        }
                    }
                }
            }
        }
    }
}
