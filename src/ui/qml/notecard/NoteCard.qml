pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A note in the home list: its time and, while the pointer or the keyboard
// is on it, its buttons (or the working header with its stop button); its
// title; what its state shows in the text area (an import problem with its
// recovery, the playing text with its line marked, the live text or the
// working placeholder, a failure, an interrupted transcription, polishing,
// the transcript with its timed lines as links, cut at ten lines for a note
// read on its own page), or the inline editor; its translation; and the play
// control with the note's length. Its rules and view state are the card's
// view model, made when the card is and gone with it. The header, the text
// area and the row under the words are views of their own beside this file
// (NoteCardHeaderRow, NoteCardTextArea, NoteCardFooter); this one keeps the
// row's card, the keyboard's way through it and the popups.
T.ItemDelegate {
    id: root
    required property int index
    required property string noteId
    required property string heading
    required property string timestamp
    required property string messageText
    required property string sourceSymbol
    required property bool isPlaying
    required property var observed
    property NoteCardFactory cards
    property string highlightText
    property NoteCardViewModel card: null
    signal openRequested(string noteId)

    implicitHeight: column.implicitHeight + root.topPadding + root.bottomPadding
    padding: 12
    // Room below the card inside its row, where its list wants a gap before
    // the next card: the list's rows then lie edge to edge (see the home
    // list). The gap draws nothing and takes no pointer, as the list's own
    // spacing did.
    property real rowGap: 0
    bottomInset: root.rowGap
    bottomPadding: root.padding + root.rowGap
    containmentMask: root.background
    // The list holds the keyboard: the arrows move its current row, Return
    // activates it; Tab reaches the card's own buttons. Tab stops at the
    // list's current card (the list passes its keys on), never at a click.
    // An item that holds the keyboard cannot stop being a Tab stop (Qt 6.4
    // refuses, warns and keeps it one for good), and the arrows move the
    // current row before the keyboard leaves the old card: that card stops
    // being one as the keyboard goes.
    focusPolicy: root.ListView.view !== null && (root.ListView.isCurrentItem || root.activeFocus) ? Qt.TabFocus
                                                                                                  : Qt.NoFocus
    hoverEnabled: true
    // The card's own screen-reader element below speaks for it.
    Accessible.ignored: true
    onClicked: {
        if (root.card)
            root.card.clickText()
    }

    // The list reuses its rows: a row that shows another note gets that
    // note's card, the new card taking the old one's place in one step. A
    // row put back in the pool keeps its card until then: a row that went
    // through no card at all would take down, and make again for the next
    // note, every view that follows the card, which for a list scrolled
    // fast is most of each frame.
    // True while the row changes cards: what the new card shows is shown at
    // once, not faded in as if it had just come.
    property bool swappingCard: false
    function takeCard() {
        const old = root.card
        root.swappingCard = true
        root.card = root.cards ? root.cards.makeCard(root.noteId, root.highlightText, root) : null
        root.swappingCard = false
        if (old && root.cards)
            root.cards.releaseCard(old)
        if (root.card) {
            root.card.cameOnScreen()
            root.card.setHoveredFromView(root.pointerOrKeyboardInside)
        }
    }
    // In the pool: out of sight, its card that of the note it showed last.
    property bool pooled: false
    Component.onCompleted: root.takeCard()
    ListView.onReused: {
        root.pooled = false
        root.takeCard()
    }
    ListView.onPooled: root.pooled = true
    onObservedChanged: {
        if (root.card)
            root.card.setObservedValue(root.observed)
    }
    onHighlightTextChanged: {
        if (root.card)
            root.card.setHighlight(root.highlightText)
    }

    // Return on the list, and the screen reader's press.
    function activate() {
        if (root.card)
            root.card.activate()
    }
    // The context menu, at a point of the card (the Menu key opens it at
    // the card's top).
    function openContextMenu(x: real, y: real) {
        if (!root.card)
            return
        const menu = contextMenuComponent.createObject(root, {entries: root.card.menuEntries(true)}) as NoteCardMenu
        if (menu)
            menu.popupAt(root, x, y)
    }
    Component {
        id: contextMenuComponent
        NoteCardMenu {
            id: contextMenu
            objectName: "cardContextMenu"
            onEntryTriggered: id => {
                if (root.card)
                    root.card.runMenuEntry(true, id)
            }
            onClosed: contextMenu.destroy()
        }
    }
    // The target picker, while the card asks which language a first
    // translation goes to: a popup under the header's trailing edge, made
    // only then (few cards ever show it). It goes when the card stops
    // asking, when the row shows another card or is pooled, when the card
    // scrolls out of the list's sight (the list keeps its current row, out
    // of sight, and the popup would stay where the window ends); a picker
    // closed by the user (Escape, a press outside) tells its card.
    readonly property bool asksTranslationTarget: root.card !== null && root.card.asksTranslationTarget
                                                  && !root.pooled
    property var targetPicker: null
    // Followed only while the picker shows: every card hearing each scroll
    // step would cost the list its frames.
    readonly property bool pickerAnchorInSight: root.targetPicker === null || root.ListView.view === null
                                                || (root.y + root.height - root.rowGap > root.ListView.view.contentY
                                                    && root.y < root.ListView.view.contentY
                                                                + root.ListView.view.height)
    // Closed on the next turn: clearing the picker in the change's handler
    // would write what this binding reads while the binding is still updating.
    onPickerAnchorInSightChanged: {
        if (!root.pickerAnchorInSight && root.targetPicker)
            pickerOutOfSight.restart()
    }
    Timer {
        id: pickerOutOfSight
        interval: 0
        onTriggered: {
            if (!root.pickerAnchorInSight && root.targetPicker)
                root.closeTargetPicker()
        }
    }
    onAsksTranslationTargetChanged: root.followTargetPicker()
    onCardChanged: root.followTargetPicker()
    Component.onDestruction: {
        if (root.targetPicker)
            root.closeTargetPicker()
    }
    function followTargetPicker() {
        if (root.targetPicker && (!root.asksTranslationTarget || root.targetPicker.card !== root.card))
            root.closeTargetPicker()
        if (root.asksTranslationTarget && !root.targetPicker) {
            root.targetPicker = targetPickerComponent.createObject(root, {card: root.card})
            if (root.targetPicker)
                root.targetPicker.open()
        }
    }
    function closeTargetPicker() {
        const picker = root.targetPicker
        root.targetPicker = null
        picker.close()
        if (picker.card && picker.card.asksTranslationTarget)
            picker.card.dismissTargetPicker()
    }
    Component {
        id: targetPickerComponent
        Basic.Popup {
            id: pickerPopup
            property NoteCardViewModel card: null
            objectName: "translationTargetPopup"
            x: root.width - pickerPopup.width - 8
            y: root.topPadding + 32
            margins: 8
            padding: 0
            focus: true
            closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
            background: Rectangle {
                radius: 10
                antialiasing: true
                color: Design.colors.appBackground
                border.width: 1
                border.color: Design.colors.subtleBorder
            }
            contentItem: TranslationTargetLanguagePicker {
                focus: true
                drawsBackground: false
                heading: pickerPopup.card ? pickerPopup.card.translationTargetHeading : ""
                languages: pickerPopup.card ? pickerPopup.card.translationTargetsForView() : []
                onPicked: code => {
                    if (pickerPopup.card)
                        pickerPopup.card.pickTarget(code)
                }
                onDismissed: pickerPopup.close()
            }
            onClosed: {
                if (root.targetPicker === pickerPopup)
                    root.closeTargetPicker()
                pickerPopup.destroy()
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint, button) => root.openContextMenu(eventPoint.position.x, eventPoint.position.y)
    }

    // The pointer over the card, or the keyboard on it or inside it, shows
    // the button row; Tab then reaches its buttons. The row also stays while
    // its menu is open: the menu is its button's, and the pointer on the
    // menu, or the keyboard in it, is outside the card.
    // The list holds the keyboard on its current card: the list gives that
    // card the focus, itself taking no key but Return and the Menu key.
    // Focus inside any card also counts as the list's active focus, since
    // the cards are inside it, so that alone says nothing of this card.
    readonly property bool listKeyboardOnCard: root.ListView.isCurrentItem && root.ListView.view !== null
                                               && (root.Window.activeFocusItem === root
                                                   || root.Window.activeFocusItem === root.ListView.view)
    readonly property bool keyboardInside: root.listKeyboardOnCard || column.keyboardFocusInside
    // Tab reaches the buttons of the list's current card only (the arrows
    // choose the card): the list's rows are in the order they were made,
    // not the order they show, and a long list would hold Tab for ever.
    readonly property bool takesTab: root.ListView.view === null || root.ListView.isCurrentItem
    readonly property bool menuOpen: header.menuOpen
    readonly property bool pointerOrKeyboardInside: hover.hovered || root.keyboardInside || root.menuOpen
    // The card hears the last value of a turn of the event loop: focus
    // passing from one item to another, or a menu closing as the keyboard
    // goes back to its button, flips this for a moment, and each flip heard
    // would take the row, with the focused button, away and make it anew.
    onPointerOrKeyboardInsideChanged: report.restart()
    Timer {
        id: report
        interval: 0
        onTriggered: root.reportPointerOrKeyboard()
    }
    function reportPointerOrKeyboard() {
        column.followFocus()
        if (root.Window.activeFocusItem !== root) {
            root.keyboardArrivalSeen = false
            root.backtabPending = false
        } else if (!root.keyboardArrivalSeen) {
            root.keyboardArrivalSeen = true
            root.backtabPending = root.focusReason === Qt.BacktabFocusReason && !column.focusJustLeft
        }
        column.focusJustLeft = false
        // The list's current row can be out of sight (the arrows or new
        // notes move it there): the keyboard brings its card into view.
        if (root.keyboardInside && root.ListView.view)
            root.ListView.view.positionViewAtIndex(root.index, ListView.Contain)
        if (root.card)
            root.card.setHoveredFromView(root.pointerOrKeyboardInside)
        root.followBacktab()
    }
    // Shift+Tab onto the list from the stops after it: Qt's chain passed the
    // card's buttons by, since they show only once the keyboard is on the
    // card; once they show, the keyboard goes on to the last of them, as Tab
    // reaches them last. Shift+Tab from the card's own first stop comes
    // back to the card and stays there.
    property bool backtabPending: false
    // The card heard that the keyboard came onto it.
    property bool keyboardArrivalSeen: false
    function followBacktab() {
        if (!root.backtabPending)
            return
        if (root.Window.activeFocusItem !== root) {
            root.backtabPending = false
            return
        }
        const last = root.lastTabStop()
        if (!last)
            return
        root.backtabPending = false
        last.forceActiveFocus(Qt.BacktabFocusReason)
    }
    // The card's last Tab stop, or null: the stops that follow the card in
    // the window's chain while they are inside it.
    function lastTabStop(): Item {
        let last = null
        let next = root.nextItemInFocusChain(true)
        for (let step = 0; step < 64 && next && column.holds(next); ++step) {
            last = next
            next = next.nextItemInFocusChain(true)
        }
        return last
    }
    HoverHandler {
        id: hover
    }

    readonly property int textArea: root.card ? root.card.textArea : NoteCardViewModel.Ready
    readonly property string shownText: root.card ? root.card.shownText : root.messageText
    readonly property color shownTextColor: root.card && root.card.shownTextIsPlaceholder ? Design.colors.secondaryText
                                                                                          : Design.colors.messageText
    readonly property int lineLimit: root.card ? root.card.lineLimit : 0
    // The rules' maps are read only inside the views that show them.
    readonly property bool editing: root.card !== null && root.card.editing

    readonly property bool working: root.card !== null && root.card.isWorking
    readonly property bool showsViewFullTranscript: root.card !== null && root.card.showsViewFullTranscript
    readonly property bool showsAudioRow: root.card !== null && root.card.showsAudioRow

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 12
            antialiasing: true
            color: Design.colors.messageBackground
        }
        // Behind the card's words while its note is being worked on.
        ComponentHost {
            anchors.fill: parent
            active: root.working
            component: Component {
                WorkingCardSheen {
                    cornerRadius: 12
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            antialiasing: true
            color: "transparent"
            border.width: root.listKeyboardOnCard ? 1 : 0.5
            border.color: root.listKeyboardOnCard ? Design.colors.primaryText : Design.colors.glassBorder
        }
    }

    // Where the list's keyboard is: inside the card's edge, which the list clips.
    FocusRing {
        target: root
        cornerRadius: 9
        anchors.margins: 0
        anchors.bottomMargin: root.rowGap
        visible: root.listKeyboardOnCard
    }

    // The card as the screen reader sees it: one element with the card's
    // label, value and actions, read from the card when the reader asks.
    NoteCardAccessible {
        id: accessible
        objectName: "noteCardAccessible"
        anchors.fill: parent
        anchors.bottomMargin: root.rowGap
        source: root.card
        onDefaultActionTriggered: root.activate()
    }
    Connections {
        target: root.card
        function onChanged() { accessible.sourceUpdated() }
    }

    FocusScope {
        id: column
        // Focus inside the card that the keyboard brought: a click on a
        // button of the card focuses it too, and must not keep the row once
        // the pointer has gone. A focused button that goes (the copy button
        // as the badge takes its place) leaves the focus on the card itself,
        // which keeps what it was.
        property bool keyboardFocusInside: false
        // Only the card that holds the focus follows the window's focus
        // item: every other card would hear each move of it.
        readonly property Item focusedItem: column.activeFocus ? column.Window.activeFocusItem : null
        // A control learns why it has the focus as its focus event arrives,
        // after the window tells of the new focus item: this is read when
        // the card hears of the change.
        onFocusedItemChanged: report.restart()
        onActiveFocusChanged: {
            if (!column.activeFocus)
                column.focusJustLeft = true
            report.restart()
        }
        // The keyboard left a stop of the card since the card last heard of
        // it: Shift+Tab from the card's first stop comes onto the card so.
        property bool focusJustLeft: false
        function holds(item: Item): bool {
            for (let up = item; up; up = up.parent) {
                if (up === column)
                    return true
            }
            return false
        }
        function followFocus() {
            if (!column.activeFocus) {
                column.keyboardFocusInside = false
                // The keyboard left the card: the list's focus goes back to
                // the card itself, which shows where the keyboard is, not to
                // the column a button of the card left it in.
                if (column.focus && root.ListView.isCurrentItem)
                    root.focus = true
                return
            }
            if (column.focusedItem === column || column.focusedItem === null)
                return
            const control = column.focusedItem as T.Control
            column.keyboardFocusInside = control === null || control.focusReason !== Qt.MouseFocusReason
        }
        x: root.leftPadding
        y: root.topPadding
        width: root.availableWidth
        // The sections' heights summed by binding, not read from the Column
        // that places them: a Column finds its height only when it is next
        // polished, so a card its list makes or reuses as it scrolls would
        // change its height after the list had placed it and lay the list
        // out again.
        implicitHeight: header.implicitHeight + textSection.height + translationHost.height + translatingHost.height
                        + failureHost.height + (footer.visible ? footer.implicitHeight : 0)

        Column {
            id: sections
            width: parent.width

            // The time and the buttons, or the working header.
            NoteCardHeaderRow {
                id: header
                objectName: "cardHeader"
                width: parent.width
                card: root.card
                timestamp: root.timestamp
                area: root.textArea
                takesTab: root.takesTab
                onButtonRowLoaded: root.followBacktab()
            }

            // The title line, the text area or the editor, beside the
            // video's thumbnail for a video note.
            Row {
                id: textSection
                width: parent.width
                height: Math.max(titleAndBody.height, thumbnailHost.height)
                spacing: 4
                readonly property string thumbnail: root.card && !root.editing ? root.card.videoThumbnail : ""
                Column {
                    id: titleAndBody
                    width: textSection.width - (thumbnailHost.active ? thumbnailHost.width + textSection.spacing : 0)
                    height: titleHost.height + editorHost.height + textArea.height
                            + (retryNotice.visible ? retryNotice.height : 0) + restartHost.height
                    // Kept while the list reuses the row (making it again for
                    // each note shown cost a scrolling list much of its
                    // frame), and read from the card directly: a card that
                    // comes on screen shows its title at once, and only a
                    // title that comes or goes on a card already shown fades.
                    ComponentHost {
                        id: titleHost
                        width: parent.width
                        height: titleHost.item ? titleHost.item.implicitHeight : 0
                        implicitWidth: 0
                        fillsHost: false
                        active: true
                        component: Component {
                            NoteCardTitleHeader {
                                id: titleHeader
                                objectName: "cardTitleHeader"
                                readonly property var line: root.card ? root.card.titleLine : ({})
                                animates: !root.swappingCard
                                width: titleHost.width
                                kind: titleHeader.line.kind ?? NoteCardTitleHeader.None
                                titleText: titleHeader.line.kind === NoteCardTitleHeader.Title
                                           ? titleHeader.line.text : ""
                                generatingText: titleHeader.line.kind === NoteCardTitleHeader.Generating
                                                ? titleHeader.line.text : ""
                            }
                        }
                    }
                    ComponentHost {
                        id: editorHost
                        width: parent.width
                        height: editorHost.item ? editorHost.item.implicitHeight : 0
                        implicitWidth: 0
                        fillsHost: false
                        active: root.editing
                        component: Component {
                            NoteCardInlineEditor {
                                id: editor
                                objectName: "cardInlineEditor"
                                width: editorHost.width
                                titlePlaceholder: root.card ? root.card.editTitlePlaceholder : ""
                                // The text editor reports an empty text while
                                // it is being made; written back then, that
                                // would empty the buffer it is about to show.
                                property bool filled: false
                                Component.onCompleted: {
                                    editor.titleText = root.card.editTitleBuffer
                                    editor.bodyText = root.card.editBuffer
                                    editor.filled = true
                                    // The menu button the edit was begun from
                                    // goes while the card edits, and the focus
                                    // with it: the keys would reach the window's
                                    // one-key commands and Tab the sidebar.
                                    editor.focusTitle()
                                }
                                onTitleTextChanged: {
                                    if (editor.filled && root.card)
                                        root.card.editTitleBuffer = editor.titleText
                                }
                                onBodyTextChanged: {
                                    if (editor.filled && root.card)
                                        root.card.editBuffer = editor.bodyText
                                }
                            }
                        }
                    }
                    NoteCardTextArea {
                        id: textArea
                        objectName: "cardTextArea"
                        visible: !root.editing
                        width: parent.width
                        // The item's height, which follows its implicit height:
                        // the implicit height of an elided text, read in a
                        // binding, lays the text out again there and then.
                        height: textArea.visible && textArea.item ? textArea.item.height : 0
                        // The card gives the width and the text its height; a
                        // wrapped text's own width, or a height set back on it,
                        // only loops back. The column reads the height alone.
                        implicitWidth: 0
                        implicitHeight: 0
                        active: !root.editing
                        card: root.card
                        area: root.textArea
                        shownText: root.shownText
                        shownTextColor: root.shownTextColor
                        lineLimit: root.lineLimit
                        highlightText: root.highlightText
                        takesTab: root.takesTab
                        working: root.working
                    }
                    // The notice a retry left, under the final transcript.
                    Text {
                        id: retryNotice
                        objectName: "cardRetryNotice"
                        visible: !root.editing && root.textArea === NoteCardViewModel.Ready && text.length > 0
                        width: parent.width
                        leftPadding: 12
                        rightPadding: 12
                        bottomPadding: 8
                        text: root.card ? root.card.statusNotice : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Design.colors.secondaryText
                        font.pixelSize: 13
                    }
                    ComponentHost {
                        id: restartHost
                        width: parent.width
                        height: restartHost.item ? restartHost.item.implicitHeight + 8 : 0
                        implicitWidth: 0
                        fillsHost: false
                        active: root.card !== null && root.card.showsRestartOffer
                        component: Component {
                            Item {
                                id: restartRow
                                readonly property var offer: root.card.restartOffer
                                width: restartHost.width
                                implicitHeight: restartButton.implicitHeight
                                AppleSpeechRestartButton {
                                    id: restartButton
                                    objectName: "cardRestartButton"
                                    x: 10
                                    label: restartRow.offer.name ?? ""
                                    help: restartRow.offer.help ?? ""
                                    enabled: restartRow.offer.enabled ?? false
                                    takesTab: root.takesTab
                                    onClicked: root.card.runButton("restart", restartRow.offer.id ?? "")
                                }
                            }
                        }
                    }
                }
                ComponentHost {
                    id: thumbnailHost
                    fillsHost: false
                    active: textSection.thumbnail.length > 0
                    component: Component {
                        Item {
                            implicitWidth: thumbnailView.implicitWidth + 8
                            implicitHeight: thumbnailView.implicitHeight + 8
                            VideoMessageThumbnail {
                                id: thumbnailView
                                objectName: "cardVideoThumbnail"
                                y: 8
                                url: textSection.thumbnail
                                takesTab: root.takesTab
                                onAction: root.card.openDetail()
                            }
                        }
                    }
                }
            }

            // The translation, while it is there and the note is read here.
            ComponentHost {
                id: translationHost
                width: parent.width
                height: translationHost.item ? translationHost.item.implicitHeight : 0
                implicitWidth: 0
                fillsHost: false
                active: root.card !== null && root.card.showsTranslation
                component: Component {
                    TranslationBlock {
                        id: translationBlock
                        readonly property var paragraphsOfCard: root.card.translatedParagraphs
                        objectName: "cardTranslation"
                        width: translationHost.width
                        paragraphs: translationBlock.paragraphsOfCard
                    }
                }
            }
            ComponentHost {
                id: translatingHost
                width: parent.width
                height: translatingHost.item ? translatingHost.item.implicitHeight + 12 : 0
                implicitWidth: 0
                fillsHost: false
                active: root.card !== null && root.card.showsTranslatingIndicator
                component: Component {
                    Item {
                        width: translatingHost.width
                        implicitHeight: translating.implicitHeight
                        TranslatingIndicatorBar {
                            id: translating
                            objectName: "cardTranslating"
                            x: 12
                            y: 6
                            width: parent.width - 24
                        }
                    }
                }
            }
            ComponentHost {
                id: failureHost
                width: parent.width
                height: failureHost.item ? failureHost.item.implicitHeight + 12 : 0
                implicitWidth: 0
                fillsHost: false
                active: root.card !== null && root.card.showsTranslationFailure
                component: Component {
                    Item {
                        width: failureHost.width
                        implicitHeight: failure.implicitHeight
                        TranslationFailureInlineView {
                            id: failure
                            objectName: "cardTranslationFailure"
                            x: 12
                            y: 6
                            width: parent.width - 24
                            failure: root.card.translationFailure
                            takesTab: root.takesTab
                            onRetry: root.card.retryTranslation()
                        }
                    }
                }
            }

            NoteCardFooter {
                id: footer
                width: parent.width
                card: root.card
                takesTab: root.takesTab
                showsViewFullTranscript: root.showsViewFullTranscript
                showsAudioRow: root.showsAudioRow
            }
        }
    }
}
