pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The chat beside a note's transcript: the header with its close button,
// the quick actions, then the conversation and the question field, or,
// while no language model is active, the way to the language model page.
// The list follows the conversation's end a turn after it changed, once it
// has laid out.
Item {
    id: root
    required property TranscriptAIChatViewModel viewModel
    objectName: "aiChatPanel"
    signal closeRequested()
    signal openLanguageModelsRequested()

    implicitWidth: 420
    Accessible.role: Accessible.Pane
    Accessible.name: root.viewModel.title

    // The page's own ground under the card tint: Qt 6.4 has no translucent
    // material to blur what lies behind, so the panel brings its ground with
    // it and reads alike over any host.
    Rectangle {
        anchors.fill: parent
        color: Design.colors.appBackground
        Rectangle {
            anchors.fill: parent
            color: Design.colors.withOpacity(Design.colors.cardBackground, 0.28)
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Design.colors.divider
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(title.implicitHeight, close.implicitHeight) + 20
            MurmurSymbol {
                id: sparkle
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "sparkles"
                size: 13
                color: Design.colors.primaryText
            }
            Text {
                id: title
                anchors.left: sparkle.right
                anchors.leftMargin: 8
                anchors.right: close.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.title
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: title.text
            }
            PressButton {
                id: close
                objectName: "aiChatClose"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                padding: 6
                pressedScale: 0.9
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: root.viewModel.closeLabel
                ToolTip.visible: close.hovered
                ToolTip.text: root.viewModel.closeLabel
                ToolTip.delay: 500
                onClicked: root.closeRequested()
                contentItem: Item {
                    implicitWidth: 12
                    implicitHeight: 12
                    MurmurSymbol {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 12
                        font.weight: Font.Medium
                        color: Design.colors.secondaryText
                    }
                }
            }
        }
        Divider {}

        Column {
            objectName: "aiChatQuickActions"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            Text {
                text: root.viewModel.quickActionsCaption
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Design.colors.secondaryText
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.viewModel.quickActions
                    delegate: AIChatQuickActionChip {
                        required property int index
                        required property var modelData
                        objectName: "aiChatChip_" + index
                        title: modelData.title
                        symbol: modelData.symbol
                        hasModel: root.viewModel.hasModel
                        enabled: root.viewModel.hasModel && !root.viewModel.isStreaming
                        onClicked: root.viewModel.runQuickAction(modelData.promptKey)
                    }
                }
            }
        }
        Divider {}

        ListView {
            id: list
            objectName: "aiChatList"
            visible: root.viewModel.hasModel
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.viewModel.turns
            spacing: 12
            topMargin: 12
            bottomMargin: 12
            leftMargin: 12
            rightMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: false
            ScrollBar.vertical: ScrollBar {}
            // How often the list was brought to its end.
            property int scrolls: 0

            delegate: AIChatMessageRow {
                width: list.width - 24
                viewModel: root.viewModel
                onMenuRequested: (item, x, y, content, isAssistant) => root.openMenu(item, x, y, content, isAssistant)
            }
            add: Transition {
                enabled: !Design.reduceMotion
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.standardAnimation.duration; easing: Tokens.standardAnimation.easing }
            }
            remove: Transition {
                enabled: !Design.reduceMotion
                NumberAnimation { property: "opacity"; to: 0; duration: Tokens.standardAnimation.duration; easing: Tokens.standardAnimation.easing }
            }

            NumberAnimation {
                id: follow
                target: list
                property: "contentY"
                duration: Tokens.standardAnimation.duration
                easing: Tokens.standardAnimation.easing
            }
            function scrollToBottom() {
                list.scrolls += 1
                const from = list.contentY
                list.positionViewAtEnd()
                const to = list.contentY
                if (Design.reduceMotion || from === to)
                    return
                list.contentY = from
                follow.stop()
                follow.from = from
                follow.to = to
                follow.start()
            }
            // A turn later, once the list has laid out what changed. A list
            // not shown yet has no height (the panel opening beside a note is
            // hidden as it is made, and its row lays out no hidden part): the
            // end taken then lies past the end of the list it becomes, and
            // its turns would stay above sight until something moved it. It
            // follows once it shows with its height.
            property bool followsOnceShown: false
            function followWhenShown() {
                list.followsOnceShown = !(list.visible && list.height > 0)
                if (!list.followsOnceShown)
                    list.scrollToBottom()
            }
            onHeightChanged: if (list.followsOnceShown) followLater.restart()
            onVisibleChanged: if (list.followsOnceShown) followLater.restart()
            Timer {
                id: followLater
                interval: 0
                onTriggered: list.followWhenShown()
            }
            Connections {
                target: root.viewModel
                function onScrollToBottomRequested() {
                    followLater.restart()
                }
            }
            Component.onCompleted: followLater.restart()

            // Over the list, which has no rows while it shows. Qt 6.4's views
            // cannot make a header of a component bound to this file.
            Column {
                id: empty
                objectName: "aiChatEmptyState"
                visible: root.viewModel.showsEmptyState
                y: 40
                x: 12
                width: list.width - 24
                spacing: 12
                MurmurSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "sparkles"
                    size: 24
                    color: Design.colors.tertiaryText
                }
                Text {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    text: root.viewModel.emptyText
                    font.pixelSize: 12
                    color: Design.colors.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
        }
        Divider {
            visible: root.viewModel.hasModel
        }
        AIChatInputBar {
            id: inputBar
            visible: root.viewModel.hasModel
            Layout.fillWidth: true
            viewModel: root.viewModel
        }
        AIChatNeedsModel {
            visible: !root.viewModel.hasModel
            Layout.fillWidth: true
            Layout.fillHeight: true
            viewModel: root.viewModel
            onOpenRequested: root.openLanguageModelsRequested()
        }
    }

    // One menu for every bubble: a reply copies as text or as Markdown, a
    // question as it was typed.
    property string menuContent
    function openMenu(item: Item, x: real, y: real, content: string, isAssistant: bool) {
        root.menuContent = content
        bubbleMenu.entries = isAssistant
            ? [root.menuEntry("copyText", root.viewModel.copyTextLabel, "doc.on.doc"),
               root.menuEntry("copyMarkdown", root.viewModel.copyMarkdownLabel, "text.document")]
            : [root.menuEntry("copyMessage", root.viewModel.copyMessageLabel, "doc.on.doc")]
        bubbleMenu.popupAt(item, x, y)
    }
    function menuEntry(id: string, name: string, symbol: string): var {
        return {kind: "action", id: id, name: name, symbol: symbol, enabled: true, destructive: false,
                checkable: false, checked: false, help: "", children: []}
    }
    NoteCardMenu {
        id: bubbleMenu
        objectName: "aiChatBubbleMenu"
        onEntryTriggered: id => {
            if (id === "copyText")
                root.viewModel.copyAsPlainText(root.menuContent)
            else
                root.viewModel.copyToPasteboard(root.menuContent)
        }
    }
}
