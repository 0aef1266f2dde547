// A note's page in a real window on the test's own X server, driven by keys
// another client posts as a user's keyboard would, and drawn light and dark
// for a person to look at.
#include "DetailPageFixture.h"
#include "DetailPageWindow.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "core/LinuxFileOps.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "export/translated/TranslatedExportFakes.h"
#include "fakes/translation/FakeTranslationFramework.h"
#include "platform/dialogs/QtDialogService.h"
#include "state/textservices/TextServicesState.h"
#include "ui/detail/DetailPlaybackFollow.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyTaps.h"
#include "support/TempDir.h"
#include "support/XTestPointer.h"
#include "ui/detail/DetailExportActions.h"
#include "ui/qml/subtitletranslation/QuickSubtitleTranslationProgressWindows.h"
#include "ui/view/ListViewRows.h"
#include "ui/view/QuickViewHarness.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The nearest item with an object name, from the one that has the keyboard.
QString focusedName(QQuickWindow& window) {
    return focusedItemName(window, {u"actionIconPressButton"_s, u"moreActionsPressButton"_s});
}

class DetailPageOnXvfb : public DetailPageWindowTest<DetailPageFixture> {
protected:
    // A paragraph's Save awaits its index save; here it answers at once.
    DetailPageOnXvfb() { harness.messageIndex.backgroundSaveResult = true; }

    // The page, with what its player was asked while it appeared forgotten.
    DetailedTranscriptionViewModel& show(const std::shared_ptr<Message>& note) {
        DetailedTranscriptionViewModel& shown = showPage(note);
        if (playback)
            playback->calls.clear();
        return shown;
    }
    // The sixty-paragraph note on its page, both loading stages done, played
    // into its paragraph 30, which the list follows.
    DetailedTranscriptionViewModel& showPlayingParagraph30();
};

} // namespace

TEST_F(DetailPageOnXvfb, spaceAndTheArrowsPlayAndSeekOnlyWhileThePageHasTheKeys) {
    DetailedTranscriptionViewModel& shown = show(addNote(u"Some words to play."_s));
    shown.setAudioDuration(100);
    shown.setCurrentPlaybackTime(10);
    ASSERT_EQ(focusedName(*view), u"detailMainColumn"_s);

    tap(X11Key::space);
    EXPECT_EQ(playback->calls, QStringList{u"play 10"_s});
    tap(X11Key::left);
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 5) << "stopped: only the position moves";
    tap(X11Key::left, {X11Key::shiftL});
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 0);
    tap(X11Key::right, {X11Key::shiftL});
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 30);
    tap(X11Key::right, {X11Key::controlL});
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 30) << "Ctrl and an arrow are the window's";
    shown.setCurrentPlaybackTime(95);
    tap(X11Key::right);
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 100) << "never past the end";

    // With the search open a space goes into the query; closing the search
    // gives the keys back to the page.
    playback->calls.clear();
    shown.openSearch();
    settle();
    ASSERT_EQ(focusedName(*view), u"detailSearchField"_s);
    tap(X11Key::space);
    EXPECT_TRUE(playback->calls.isEmpty());
    EXPECT_EQ(shown.searchText(), u" "_s);
    tap(X11Key::escape);
    EXPECT_FALSE(shown.isSearching());
    EXPECT_EQ(focusedName(*view), u"detailMainColumn"_s);
    tap(X11Key::space);
    EXPECT_EQ(playback->calls, QStringList{u"play 100"_s});

    // In edit mode the keys are the editor's.
    playback->calls.clear();
    shown.toggleBulkEditMode();
    settle();
    ASSERT_NE(named(u"detailMainColumn"_s), nullptr);
    named(u"detailMainColumn"_s)->forceActiveFocus();
    tap(X11Key::space);
    EXPECT_TRUE(playback->calls.isEmpty());
}

// Ctrl+F opens the search from anywhere on the page and gives its field the
// keyboard; pressed again from elsewhere it brings the keyboard back to the
// field with the query kept.
TEST_F(DetailPageOnXvfb, ctrlFSearchesFromAnywhereOnThePage) {
    DetailedTranscriptionViewModel& shown = show(addNote(u"Some words to find."_s));
    ASSERT_EQ(focusedName(*view), u"detailMainColumn"_s);
    tap(X11Key::f, {X11Key::controlL});
    EXPECT_TRUE(shown.isSearching());
    EXPECT_EQ(focusedName(*view), u"detailSearchField"_s);
    tap(X11Key::a);
    EXPECT_EQ(shown.searchText(), u"a"_s);

    named(u"detailBack"_s)->forceActiveFocus(Qt::TabFocusReason);
    settle();
    tap(X11Key::f, {X11Key::controlL});
    EXPECT_TRUE(shown.isSearching());
    EXPECT_EQ(focusedName(*view), u"detailSearchField"_s);
    EXPECT_EQ(shown.searchText(), u"a"_s);
}

TEST_F(DetailPageOnXvfb, aVideoNotesPageLeavesTheKeysAlone) {
    const std::shared_ptr<Message> video = addNote(u"A talk."_s);
    video->setOriginalVideoURLString(u"file:///videos/talk.mp4"_s);
    DetailedTranscriptionViewModel& shown = show(video);
    shown.setAudioDuration(100);
    EXPECT_NE(focusedName(*view), u"detailMainColumn"_s);
    ASSERT_NE(named(u"detailMainColumn"_s), nullptr);
    named(u"detailMainColumn"_s)->forceActiveFocus();
    tap(X11Key::space);
    tap(X11Key::right);
    EXPECT_TRUE(playback->calls.isEmpty());
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 0);
    ASSERT_NE(named(u"detailSearchItem"_s), nullptr);
    EXPECT_EQ(named(u"detailSearchItem"_s)->isVisible(), false)
        << "a video's page has no search";
}

// The wheel anywhere in the window reaches the page's player, and the item
// under the pointer still scrolls; over the transcript while audio plays it
// stops the page from following.
TEST_F(DetailPageOnXvfb, theWheelIsHeardAndStillScrollsThePage) {
    QStringList paragraphs;
    QString timedLines;
    for (int i = 0; i < 60; ++i) {
        paragraphs.append(u"Paragraph %1 of a long talk that fills the page."_s.arg(i));
        timedLines += u"[00:%1:%2.000 --> 00:%1:%3.000] "_s.arg(i / 30, 2, 10, QChar(u'0'))
                          .arg(i % 30 * 2, 2, 10, QChar(u'0'))
                          .arg(i % 30 * 2 + 1, 2, 10, QChar(u'0')) +
                      paragraphs.last() + u'\n';
    }
    const std::shared_ptr<Message> note = addNote(paragraphs.join(u"\n\n"_s));
    note->setTimestampedText(timedLines);
    loadsParagraphs = true;
    DetailedTranscriptionViewModel& shown = show(note);
    shown.setPlaybackFlags(true, false);
    QQuickItem* list = named(u"detailParagraphs"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return list->property("count").toInt() == 60; })) << "both loading stages";
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &wheel);
    settle();
    EXPECT_EQ(playback->calls, QStringList{u"wheel"_s});
    EXPECT_TRUE(shown.followPaused()) << "a hand scroll over the transcript while it plays";
    EXPECT_TRUE(shown.backToCurrentPointsUp());
    ASSERT_TRUE(spinUntil([&] { return list->property("contentY").toDouble() > 0; }));

    QQuickItem* toolbar = named(u"detailToolbar"_s);
    ASSERT_NE(toolbar, nullptr);
    const QPointF overToolbar = toolbar->mapToScene(QPointF(toolbar->width() / 2, toolbar->height() / 2));
    QWheelEvent elsewhere(overToolbar, view->mapToGlobal(overToolbar.toPoint()), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &elsewhere);
    EXPECT_EQ(playback->calls.count(u"wheel"_s), 2);
}

// Tab walks the toolbar from the back button to the menu, each stop showing
// its focus ring.
TEST_F(DetailPageOnXvfb, tabWalksTheToolbarInItsOrder) {
    DetailedTranscriptionViewModel& shown = show(addNote(u"Some words."_s));
    shown.toggleBulkEditMode();
    settle();
    QStringList stops;
    for (int step = 0; step < 6; ++step) {
        tap(X11Key::tab);
        stops.append(focusedName(*view));
        QQuickItem* focused = view->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        const QQuickItem* ring = nullptr;
        for (QQuickItem* child : focused->childItems()) {
            if (child->objectName() == u"focusRing"_s)
                ring = child;
        }
        ASSERT_NE(ring, nullptr) << stops.constLast().toStdString();
        EXPECT_TRUE(ring->isVisible()) << stops.constLast().toStdString();
    }
    EXPECT_EQ(stops, (QStringList{u"detailBack"_s, u"detailSpeakerButton"_s, u"detailSearchButton"_s,
                                  u"aiChatToolbarEntry"_s, u"detailDoneButton"_s, u"detailMoreActions"_s}));
}

// Two timed paragraphs on the page, loaded as the running program loads
// them.
std::shared_ptr<Message> twoParagraphNote(DetailPageFixture& fixture) {
    fixture.loadsParagraphs = true;
    const std::shared_ptr<Message> note = fixture.addNote(u"First words of the talk.\n\nSecond words of it."_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:03.000] First words of the talk.\n"
                             "[00:00:03.000 --> 00:00:06.000] Second words of it.\n"_s);
    return note;
}

// The keyboard alone: Tab into the first paragraph, its pencil opens the
// editor, the space bar types into it rather than playing, and Save stores
// the edit.
TEST_F(DetailPageOnXvfb, aParagraphIsEditedAndSavedWithTheKeyboardAlone) {
    const std::shared_ptr<Message> note = twoParagraphNote(*this);
    DetailedTranscriptionViewModel& shown = show(note);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 2; }));
    settle();
    // The last row's half gap lies past the list's end (see the rows).
    QQuickItem* list = named(u"detailParagraphs"_s);
    EXPECT_EQ(list->property("bottomMargin").toDouble() + list->property("rowGap").toDouble() / 2, 92)
        << "room for the floating player of a note whose audio is on disk";
    const auto tabUntil = [&](const QString& name, bool backwards = false) {
        for (int step = 0; step < 20 && focusedName(*view) != name; ++step) {
            if (backwards)
                tap(X11Key::tab, {X11Key::shiftL});
            else
                tap(X11Key::tab);
        }
        return focusedName(*view) == name;
    };
    ASSERT_TRUE(tabUntil(u"paragraphTimeButton"_s)) << focusedName(*view).toStdString();
    tap(X11Key::tab);
    ASSERT_EQ(focusedName(*view), u"paragraphEditButton"_s) << "the focused paragraph shows its pencil";
    tap(X11Key::space);
    ASSERT_EQ(shown.editingParagraphId(), 0);
    ASSERT_TRUE(tabUntil(u"autoSizingTextEditorField"_s)) << focusedName(*view).toStdString();
    tap(X11Key::end, {X11Key::controlL});
    tap(X11Key::space);
    tap(X11Key::a);
    EXPECT_EQ(shown.editBuffer(), u"First words of the talk. a"_s);
    EXPECT_TRUE(playback->calls.isEmpty()) << "the space went into the editor";
    ASSERT_TRUE(tabUntil(u"paragraphSaveButton"_s, true)) << focusedName(*view).toStdString();
    tap(X11Key::space);
    EXPECT_EQ(shown.editingParagraphId(), -1);
    EXPECT_EQ(note->text(), u"First words of the talk. a\n\nSecond words of it."_s);
    ASSERT_TRUE(spinUntil([&] { return !shown.transcriptParagraphs().isEmpty() &&
                                       shown.transcriptParagraphs().first().hasSegments(); }))
        << "the rebuilt paragraph has its timings again";
    EXPECT_EQ(shown.transcriptParagraphs().first().text, u"First words of the talk. a"_s);
}

// In edit mode a click anywhere on another paragraph asks for its editor;
// the open one is saved first.
TEST_F(DetailPageOnXvfb, inEditModeAClickOnAParagraphOpensItsEditor) {
    XTestPointer pointer(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(pointer.isConnected());
    DetailedTranscriptionViewModel& shown = show(twoParagraphNote(*this));
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 2; }));
    shown.toggleBulkEditMode();
    settle();
    const auto clickParagraph = [&](int index) {
        const QList<QQuickItem*> rows = items(u"transcriptParagraphView"_s);
        ASSERT_EQ(rows.size(), 2);
        QQuickItem* row = rows.at(index);
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() - 4));
        pointer.moveTo(view->mapToGlobal(centre.toPoint()));
        settle();
        pointer.press();
        settle();
        pointer.release();
        settle();
    };
    clickParagraph(1);
    ASSERT_TRUE(spinUntil([&] { return shown.editingParagraphId() == 1; }));
    EXPECT_TRUE(playback->calls.isEmpty()) << "in edit mode a click plays nothing";
    clickParagraph(0);
    ASSERT_TRUE(spinUntil([&] { return shown.editingParagraphId() == 0; }))
        << "the second paragraph is saved, the first opens once the paragraphs are rebuilt";
    EXPECT_EQ(dialogs.count(), 0);
    // Off every window, so that no later page starts hovered.
    pointer.moveTo(QPoint(1200, 760));
}

// The page's own player: the pointer over the transcript shows the floating
// player, the keys play and skip without showing it.
TEST_F(DetailPageOnXvfb, thePointerRevealsTheFloatingPlayerAndTheKeysDoNot) {
    XTestPointer pointer(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(pointer.isConnected());
    realPlayback = true;
    announcer.running = false;
    DetailedTranscriptionViewModel& shown = show(twoParagraphNote(*this));
    shown.setAudioDuration(60);
    QQuickItem* floating = named(u"detailFloatingPlayer"_s);
    ASSERT_TRUE(floating->isVisible()) << "up from the start";
    tap(X11Key::space);
    ASSERT_TRUE(shown.isPlaying());
    harness.clock.advance(3.0);
    ASSERT_FALSE(pagePlayer->isPlayerVisible());
    ASSERT_TRUE(spinUntil([&] { return !floating->isVisible(); })) << "it slides out and goes";
    tap(X11Key::right);
    EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 15);
    tap(X11Key::space);
    EXPECT_TRUE(shown.isAudioPaused());
    settle();
    EXPECT_FALSE(floating->isVisible()) << "the keys leave it hidden";

    QQuickItem* list = named(u"detailParagraphs"_s);
    pointer.moveTo(view->mapToGlobal(list->mapToScene(QPointF(list->width() / 2, 40)).toPoint()));
    settle();
    pointer.moveTo(view->mapToGlobal(list->mapToScene(QPointF(list->width() / 2 + 20, 60)).toPoint()));
    ASSERT_TRUE(spinUntil([&] { return floating->isVisible() && floating->opacity() == 1; }))
        << "the pointer over the transcript brings it back";
    pointer.moveTo(QPoint(1200, 760));
}

// Tab reaches the floating player's controls, even while it is hidden, each
// showing its focus ring, and Space presses them; the player stays up while
// one has the focus and hides once the focus has left.
TEST_F(DetailPageOnXvfb, theFloatingPlayersControlsWorkByTabAndSpace) {
    realPlayback = true;
    announcer.running = false;
    DetailedTranscriptionViewModel& shown = show(twoParagraphNote(*this));
    shown.setAudioDuration(60);
    QQuickItem* floating = named(u"detailFloatingPlayer"_s);
    pagePlayer->revealPlayer();
    harness.clock.advance(3.0);
    ASSERT_TRUE(spinUntil([&] { return !floating->isVisible(); }));
    const auto tabTo = [&](const QString& name) {
        for (int step = 0; step < 30 && focusedName(*view) != name; ++step)
            tap(X11Key::tab);
        return focusedName(*view) == name;
    };
    const auto ringShows = [&] {
        for (QQuickItem* child : view->activeFocusItem()->childItems()) {
            if (child->objectName() == u"focusRing"_s)
                return child->isVisible();
        }
        return false;
    };
    ASSERT_TRUE(tabTo(u"playerPlayPause"_s)) << focusedName(*view).toStdString();
    EXPECT_TRUE(floating->isVisible()) << "the focus brings it up";
    EXPECT_TRUE(ringShows());
    tap(X11Key::space);
    EXPECT_TRUE(shown.isPlaying());
    EXPECT_EQ(shown.currentPlaybackTime(), 0);
    harness.clock.advance(10.0);
    EXPECT_TRUE(pagePlayer->isPlayerVisible()) << "held while a control has the focus";
    tap(X11Key::tab);
    ASSERT_EQ(focusedName(*view), u"playerSkipForward"_s);
    EXPECT_TRUE(ringShows());
    tap(X11Key::space);
    EXPECT_EQ(shown.currentPlaybackTime(), 15);
    tap(X11Key::tab, {X11Key::shiftL});
    tap(X11Key::tab, {X11Key::shiftL});
    ASSERT_EQ(focusedName(*view), u"playerSkipBackward"_s);
    tap(X11Key::space);
    EXPECT_EQ(shown.currentPlaybackTime(), 10);
    ASSERT_TRUE(tabTo(u"playerSpeed"_s)) << focusedName(*view).toStdString();
    EXPECT_TRUE(ringShows());
    tap(X11Key::space);
    EXPECT_EQ(pagePlayer->playbackSpeedLabel(), u"1.25×"_s);
    EXPECT_EQ(harness.players.last()->rate, 1.25);
    ASSERT_TRUE(tabTo(u"playerPlayPause"_s));
    tap(X11Key::space);
    EXPECT_TRUE(shown.isAudioPaused()) << "the same button pauses";

    tap(X11Key::tab, {X11Key::shiftL});
    tap(X11Key::tab, {X11Key::shiftL});
    ASSERT_FALSE(focusedName(*view).startsWith(u"player"_s)) << focusedName(*view).toStdString();
    harness.clock.advance(3.0);
    EXPECT_FALSE(pagePlayer->isPlayerVisible()) << "the focus gone, it hides";
}

// Sixty timed paragraphs of two seconds each, paragraph i from 2i seconds
// on, as the running program loads them.
std::shared_ptr<Message> sixtyParagraphNote(DetailPageFixture& fixture) {
    fixture.loadsParagraphs = true;
    QStringList paragraphs;
    QString timedLines;
    for (int i = 0; i < 60; ++i) {
        paragraphs.append(u"Paragraph %1 of a long talk, which goes on for a while so that it fills its row."_s.arg(i));
        const int start = 2 * i;
        timedLines += u"[00:%1:%2.000 --> 00:%1:%3.000] "_s.arg(start / 60, 2, 10, QChar(u'0'))
                          .arg(start % 60, 2, 10, QChar(u'0'))
                          .arg(start % 60 + 1, 2, 10, QChar(u'0')) +
                      paragraphs.last() + u'\n';
    }
    const std::shared_ptr<Message> note = fixture.addNote(paragraphs.join(u"\n\n"_s));
    note->setTimestampedText(timedLines);
    return note;
}

DetailedTranscriptionViewModel& DetailPageOnXvfb::showPlayingParagraph30() {
    DetailedTranscriptionViewModel& shown = show(sixtyParagraphNote(*this));
    EXPECT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 60; }))
        << "both loading stages";
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(60.5);
    harness.clock.advance(0.0);
    harness.clock.advance(0.0);
    settle();
    return shown;
}

// The paragraphs' rows lie edge to edge, each with its gap inside it (see
// ListViewRows): a paragraph takes its final height only once its text is
// laid out. As drawn, the paragraphs stand 24 apart, the first at the top of
// the list.
TEST_F(DetailPageOnXvfb, theParagraphsLieEdgeToEdgeAndStandTwentyFourApartAsDrawn) {
    show(sixtyParagraphNote(*this));
    QQuickItem* list = named(u"detailParagraphs"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return list->property("count").toInt() == 60; })) << "both loading stages";
    const ListViewRows rows(list);
    const auto drawn = [&](int index) {
        QQuickItem* made = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, index));
        QQuickItem* row = made && made->objectName() != u"detailParagraphRow"_s
                              ? made->findChild<QQuickItem*>(u"detailParagraphRow"_s)
                              : made;
        return row ? row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height())) : QRectF();
    };
    EXPECT_DOUBLE_EQ(drawn(0).top(), 0);
    for (const double at : {0.0, 2000.0, 900.0}) {
        SCOPED_TRACE(at);
        list->setProperty("contentY", at);
        settle();
        EXPECT_EQ(rows.gaps(), QStringList());
        const std::optional<std::pair<int, int>> held = rows.held();
        ASSERT_TRUE(held);
        ASSERT_GT(held->second - held->first, 2);
        for (int index = held->first; index < held->second; ++index)
            EXPECT_DOUBLE_EQ(drawn(index + 1).top() - drawn(index).bottom(), 24) << "below " << index;
    }
}

// The shown row of the paragraph, or null.
QQuickItem* paragraphRow(QuickViewHarness& harness, int paragraphId) {
    for (QQuickItem* row : harness.items(u"detailParagraphRow"_s)) {
        if (row->isVisible() && row->property("paragraphId").toInt() == paragraphId)
            return row;
    }
    return nullptr;
}

// How far the row's middle lies from the list's middle, in pixels.
double offCentre(QQuickItem* list, QQuickItem* row) {
    return row->mapToScene(QPointF(0, row->height() / 2)).y() - list->mapToScene(QPointF(0, list->height() / 2)).y();
}

// Rows scrolled out wait in the list's pool for the rows that come in rather
// than being made anew, as following playback brings a new paragraph in at
// every step; a row in the pool never stands for the playing paragraph.
TEST_F(DetailPageOnXvfb, keepsParagraphRowsScrolledOutForTheRowsComingInAndNoneOfThemPlays) {
    showPlayingParagraph30();
    QQuickItem* list = named(u"detailParagraphs"_s);
    const QPointer<QQuickItem> playing = paragraphRow(*this, 30);
    ASSERT_FALSE(playing.isNull()) << "followed into view";
    ASSERT_TRUE(playing->property("isHighlighted").toBool());

    list->setProperty("contentY", list->property("originY"));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(spinUntil([&] { return paragraphRow(*this, 0) != nullptr; })) << "back at the top";
    EXPECT_FALSE(playing.isNull()) << "the row scrolled out was destroyed";
    for (QQuickItem* row : items(u"detailParagraphRow"_s))
        EXPECT_FALSE(row->property("isHighlighted").toBool()) << row->property("paragraphId").toInt();
}

// The user's wheel over the transcript while the note plays pauses
// following and shows the pill, pointing at the playing paragraph; Tab from
// the page reaches the pill first and the space bar presses it, which takes
// the list back and follows again.
TEST_F(DetailPageOnXvfb, aWheelTurnWhilePlayingShowsThePillWhichTabReachesAndSpacePresses) {
    XTestPointer pointer(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(pointer.isConnected());
    DetailedTranscriptionViewModel& shown = showPlayingParagraph30();
    QQuickItem* list = named(u"detailParagraphs"_s);
    ASSERT_EQ(shown.follow()->currentParagraphIndex(), 30);
    QQuickItem* playing = paragraphRow(*this, 30);
    ASSERT_NE(playing, nullptr) << "followed into view";
    EXPECT_LT(std::abs(offCentre(list, playing)), 2) << "centred";
    QQuickItem* pill = named(u"backToCurrent.down"_s);
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->isVisible());

    // Six notches down over the list, in one wheel event through the window
    // (the server's wheel buttons arrive as a smooth scroll whose length
    // varies from run to run): the text moves up, the playing paragraph lies
    // above.
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    pointer.moveTo(view->mapToGlobal(over.toPoint()));
    settle();
    QWheelEvent notches(over, view->mapToGlobal(over.toPoint()), QPoint(), QPoint(0, -720), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &notches);
    ASSERT_TRUE(spinUntil([&] { return shown.followPaused(); })) << "the wheel reached the page";
    ASSERT_TRUE(spinUntil([&] { return offCentre(list, playing) < -playing->height(); })) << "the list scrolled";
    EXPECT_TRUE(shown.backToCurrentPointsUp());
    ASSERT_TRUE(spinUntil([&] { return pill->isVisible() && pill->opacity() == 1; }));
    EXPECT_EQ(pill->objectName(), u"backToCurrent.up"_s);
    EXPECT_LT(pill->mapToScene({0, 0}).y() - list->mapToScene({0, 0}).y(), 20) << "at the top edge";
    ASSERT_TRUE(spinUntil([&] { return !list->property("moving").toBool(); }));
    const double scrolledTo = list->property("contentY").toDouble();
    shown.setCurrentPlaybackTime(62.5);
    harness.clock.advance(0.0);
    settle();
    EXPECT_EQ(shown.follow()->currentParagraphIndex(), 31);
    EXPECT_EQ(list->property("contentY").toDouble(), scrolledTo) << "paused following leaves the list where it is";
    EXPECT_TRUE(shown.backToCurrentPointsUp()) << "the next paragraph lies above too";

    named(u"detailMainColumn"_s)->forceActiveFocus();
    tap(X11Key::tab);
    EXPECT_EQ(focusedName(*view), u"backToCurrent.up"_s);
    tap(X11Key::space);
    EXPECT_FALSE(shown.followPaused());
    harness.clock.advance(0.0);
    settle();
    playing = paragraphRow(*this, 31);
    ASSERT_NE(playing, nullptr);
    EXPECT_LT(std::abs(offCentre(list, playing)), 2) << "back to the playing paragraph";
    ASSERT_TRUE(spinUntil([&] { return !pill->isVisible(); })) << "it fades out";
    EXPECT_EQ(focusedName(*view), u"detailMainColumn"_s) << "the page keeps the keys";
    pointer.moveTo(QPoint(1200, 760));
}

struct Look {
    const char* name;
    bool dark;
};

class DetailPageScreenshots : public DetailPageOnXvfb, public ::testing::WithParamInterface<Look> {};

TEST_P(DetailPageScreenshots, drawsThePageItsSearchMenusPopoverAndAlerts) {
    const Look look = GetParam();
    loadsParagraphs = true;
    const QString suffix = QString::fromLatin1(look.name);
    const std::shared_ptr<Message> note = addNote(
        u"We went through the plan for the spring release. Everyone agreed on the dates, and the design "
        u"review moves to Thursday."_s);
    note->setTitle(u"Planning meeting"_s);
    note->setTimestampedText(
        u"[00:00:00.000 --> 00:00:04.000] We went through the plan for the spring release.\n"
        "[00:00:04.000 --> 00:00:09.000] Everyone agreed on the dates, and the design review moves to Thursday.\n"_s);
    state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 1; };
    DetailedTranscriptionViewModel& shown = show(note);
    setDark(look.dark);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() > 0; }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-page-"_s + suffix);
    shown.copyTranscript();
    harness.clock.advance(0.0);
    settle();
    QQuickItem* toast = named(u"detailCopiedNotice"_s);
    ASSERT_TRUE(toast->isVisible());
    // It fades and grows in; drawn once it stands.
    ASSERT_TRUE(spinUntil([&] { return toast->opacity() == 1 && toast->scale() == 1; }));
    EXPECT_EQ(toast->mapToScene({0, 0}).y() - named(u"detailMainColumn"_s)->mapToScene({0, 0}).y(), 60);
    saveScreenshot(view->grabWindow(), u"detail-copied-"_s + suffix);
    harness.clock.advance(2.0);
    settle();
    EXPECT_TRUE(spinUntil([&] { return !toast->isVisible(); })) << "it fades out and goes";

    shown.openSearch();
    shown.setSearchText(u"plan"_s);
    settle();
    saveScreenshot(view->grabWindow(), u"detail-search-"_s + suffix);
    shown.closeSearch();
    settle();

    // The menu, opened by the keyboard from its button, then its export
    // submenu.
    ASSERT_NE(named(u"moreActionsPressButton"_s), nullptr);
    named(u"moreActionsPressButton"_s)->forceActiveFocus(Qt::TabFocusReason);
    tap(X11Key::space);
    QObject* menu = view->findChild<QObject*>(u"moreActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    settle();
    EXPECT_TRUE(shown.isMenuTracking());
    saveScreenshot(view->grabWindow(), u"detail-menu-"_s + suffix);
    // The pointer on Export As opens its submenu.
    QQuickItem* exportAs = nullptr;
    for (QQuickItem* item : view->contentItem()->findChildren<QQuickItem*>()) {
        if (item->property("entryId").toString() == u"export-as"_s && item->isVisible())
            exportAs = item;
    }
    ASSERT_NE(exportAs, nullptr);
    // From elsewhere first: a pointer already there moves nowhere.
    QTest::mouseMove(view.get(), QPoint(1, 1));
    QTest::mouseMove(view.get(), exportAs->mapToScene(QPointF(exportAs->width() / 2, exportAs->height() / 2)).toPoint());
    QObject* submenu = view->findChild<QObject*>(u"submenu-export-as"_s);
    ASSERT_NE(submenu, nullptr);
    ASSERT_TRUE(spinUntil([&] { return submenu->property("opened").toBool(); }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-menu-export-"_s + suffix);
    tap(X11Key::escape);
    tap(X11Key::escape);
    ASSERT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_FALSE(shown.isMenuTracking());

    shown.requestTranslation();
    settle();
    QObject* popup = view->findChild<QObject*>(u"detailTranslationTargetPopup"_s);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    saveScreenshot(view->grabWindow(), u"detail-translate-"_s + suffix);
    tap(X11Key::escape);
    ASSERT_TRUE(spinUntil([&] { return !shown.asksTranslationTarget(); }));

    // The alerts the page raises, as the program's dialogs draw them.
    QtDialogService real;
    shown.confirmDelete();
    ASSERT_EQ(dialogs.count(), 1);
    const auto grabAlert = [&](const AlertSpec& spec, const QString& name) {
        real.showAlert(spec, [](int) {});
        QMessageBox* box = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                    box = found;
            }
            return box != nullptr;
        }));
        saveScreenshot(box->grab().toImage(), name + suffix);
        box->reject();
        QCoreApplication::processEvents();
    };
    grabAlert(dialogs.alert(0), u"detail-delete-alert-"_s);
    ReplacedTextDraft::RefusedSaveServices refused{dialogs, &harness.pasteboard, &announcer, {}};
    ReplacedTextDraft::presentRefusedSaveAlert(refused, u"my draft"_s);
    ASSERT_TRUE(spinUntil([&] { return dialogs.count() == 2; }));
    grabAlert(dialogs.last(), u"detail-refused-save-alert-"_s);
}

// The header's rows all at once: the title field of edit mode, the date
// and length, the approximate-highlighting notice over a meeting edited far
// from its timed lines, and the translation under way.
TEST_P(DetailPageScreenshots, drawsTheHeaderWithItsNotices) {
    const Look look = GetParam();
    loadsParagraphs = true;
    const QString text = u"Alpha line. Middle line. Omega line."_s;
    const std::shared_ptr<Message> note = notes.addNote(MessageSourceType::meeting, text);
    giveAudio(*note);
    note->setTitle(u"Weekly sync"_s);
    note->setMeetingSessionID(QUuid::createUuid());
    note->setRawText(text);
    note->setRawTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Alpha line.\n"
                                "[00:00:01.000 --> 00:00:02.000] Middle line.\n"
                                "[00:00:02.000 --> 00:00:03.000] Omega line.\n"_s);
    note->setEditedText(u"Alpha line. "_s + u"zq "_s.repeated(3'700) + u"Middle line. Omega line."_s);
    note->setCachedAudioDuration(3725.0);
    DetailedTranscriptionViewModel& shown = show(note);
    shown.toggleBulkEditMode();
    state->setPendingTranslationMessageId(note->id());
    state->setTranslating(true);
    setDark(look.dark);
    for (const char* row : {"detailTitleField", "detailDuration", "playbackAlignmentApproximateNotice",
                            "detailTranslating"}) {
        SCOPED_TRACE(row);
        ASSERT_NE(named(QString::fromLatin1(row)), nullptr);
        EXPECT_TRUE(named(QString::fromLatin1(row))->isVisible());
    }
    EXPECT_EQ(named(u"detailDuration"_s)->property("text").toString(), u"62:05"_s);
    EXPECT_EQ(named(u"detailTitleField"_s)->property("text").toString(), u"Weekly sync"_s);
    saveScreenshot(view->grabWindow(), u"detail-header-"_s + QString::fromLatin1(look.name));
    state->setTranslating(false);
    shown.toggleBulkEditMode();
    settle();
    EXPECT_FALSE(named(u"detailTitleField"_s)->isVisible());
    EXPECT_FALSE(named(u"detailTranslating"_s)->isVisible());
}

// Each timed paragraph with its translation under it, once the note has
// one; the paragraphs of the note's text and of the translation pair up.
TEST_P(DetailPageScreenshots, drawsTheParagraphsWithTheirTranslations) {
    const Look look = GetParam();
    loadsParagraphs = true;
    const std::shared_ptr<Message> note =
        addNote(u"We went through the plan.\n\nEveryone agreed on the dates."_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:03.000] We went through the plan.\n"
                             "[00:00:03.000 --> 00:00:06.000] Everyone agreed on the dates.\n"_s);
    show(note);
    setDark(look.dark);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 2; }));
    note->setTranslatedText(u"Nous avons parcouru le plan.\n\nTout le monde était d'accord sur les dates."_s);
    harness.clock.advance(0.0);
    settle();
    QStringList shown;
    for (QQuickItem* line : items(u"detailParagraphTranslation"_s)) {
        if (line->isVisible())
            shown.append(line->property("text").toString());
    }
    EXPECT_EQ(shown, (QStringList{u"Nous avons parcouru le plan."_s,
                                  u"Tout le monde était d'accord sur les dates."_s}));
    saveScreenshot(view->grabWindow(), u"detail-translated-"_s + QString::fromLatin1(look.name));
}

// A paragraph open in its editor in edit mode, the other paragraphs under
// their tap layer; then a meeting note's speaker lines by clock time.
TEST_P(DetailPageScreenshots, drawsTheEditorAndAMeetingNote) {
    const Look look = GetParam();
    const QString suffix = QString::fromLatin1(look.name);
    DetailedTranscriptionViewModel& shown = show(twoParagraphNote(*this));
    setDark(look.dark);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 2; }));
    shown.toggleBulkEditMode();
    shown.requestParagraphEdit(1);
    shown.setEditBuffer(u"Second words of it, now edited."_s);
    settle();
    ASSERT_EQ(items(u"paragraphEditor"_s).size(), 1);
    EXPECT_EQ(items(u"bulkEditTapLayer"_s).size(), 2);
    saveScreenshot(view->grabWindow(), u"detail-editor-"_s + suffix);
    shown.cancelParagraphEdit();
    shown.toggleBulkEditMode();
    view.reset();

    const std::shared_ptr<Message> meeting = notes.addNote(
        MessageSourceType::meeting,
        u"[00:00:05] Me: Good morning, everyone.\n[00:00:05] Others: Morning! Shall we start with the release?\n"
        u"[00:01:15] Me: Yes, the dates first. The review moves to Thursday.\n[00:01:15] Others: Fine by me."_s);
    giveAudio(*meeting);
    meeting->setTitle(u"Weekly sync"_s);
    meeting->setMeetingSessionID(QUuid::createUuid());
    show(meeting);
    setDark(look.dark);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 2; }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-meeting-"_s + suffix);
}

// A note playing on its page, the floating player over the transcript.
TEST_P(DetailPageScreenshots, drawsThePageWhilePlayingWithItsPlayer) {
    const Look look = GetParam();
    realPlayback = true;
    loadsParagraphs = true;
    const std::shared_ptr<Message> note = addNote(
        u"We went through the plan for the spring release.\n\nEveryone agreed on the dates, and the design "
        u"review moves to Thursday."_s);
    note->setTitle(u"Planning meeting"_s);
    note->setTimestampedText(
        u"[00:00:00.000 --> 00:00:04.000] We went through the plan for the spring release.\n"
        "[00:00:04.000 --> 00:00:09.000] Everyone agreed on the dates, and the design review moves to Thursday.\n"_s);
    note->setCachedAudioDuration(83);
    DetailedTranscriptionViewModel& shown = show(note);
    setDark(look.dark);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() == 2; }));
    shown.playFromTimestamp(4);
    pagePlayer->cyclePlaybackSpeed();
    harness.players.last()->position = 6.5;
    harness.clock.advance(0.25);
    settle();
    EXPECT_EQ(named(u"playerCurrentTime"_s)->property("text").toString(), u"0:06"_s);
    EXPECT_EQ(named(u"playerDuration"_s)->property("text").toString(), u"1:23"_s);
    QQuickItem* floating = named(u"detailFloatingPlayer"_s);
    ASSERT_TRUE(spinUntil([&] { return floating->opacity() == 1; }));
    // The position's new second has risen into place.
    ASSERT_TRUE(spinUntil([&] { return !named(u"playerCurrentTime"_s)->property("isCounting").toBool(); }));
    saveScreenshot(view->grabWindow(), u"detail-playing-"_s + QString::fromLatin1(look.name));
}

// The playing paragraph marked and centred, its playing line banded; then,
// scrolled away by the wheel, the pill pointing up at the top edge and
// pointing down at the bottom edge, clear of the floating player's room.
TEST_P(DetailPageScreenshots, drawsThePlayingHighlightAndThePillUpAndDown) {
    const Look look = GetParam();
    const QString suffix = QString::fromLatin1(look.name);
    // The page's own player, so that its floating player takes its room.
    realPlayback = true;
    DetailedTranscriptionViewModel& shown = show(sixtyParagraphNote(*this));
    setDark(look.dark);
    QQuickItem* list = named(u"detailParagraphs"_s);
    ASSERT_TRUE(spinUntil([&] { return list->property("count").toInt() == 60; }));
    ASSERT_TRUE(spinUntil([&] { return named(u"detailFloatingPlayer"_s)->opacity() == 1; }));
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(20.2);
    harness.clock.advance(0.0);
    harness.clock.advance(0.0);
    settle();
    QQuickItem* playing = paragraphRow(*this, 10);
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->property("isHighlighted").toBool());
    saveScreenshot(view->grabWindow(), u"detail-highlight-"_s + suffix);

    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    const auto wheel = [&](int angle) {
        QWheelEvent event(over, view->mapToGlobal(over.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &event);
        settle();
    };
    wheel(-720);
    QQuickItem* up = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        up = view->findChild<QQuickItem*>(u"backToCurrent.up"_s);
        return up && up->isVisible() && up->opacity() == 1 && list->property("moving").toBool() == false;
    }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-pill-up-"_s + suffix);

    // Then the list moved by hand to its top: the playing paragraph lies
    // below, and its row turns the pill down as it moves.
    EXPECT_TRUE(shown.followPaused());
    list->setProperty("contentY", list->property("originY"));
    settle();
    QQuickItem* down = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        down = view->findChild<QQuickItem*>(u"backToCurrent.down"_s);
        return down && down->isVisible() && down->opacity() == 1 && list->property("moving").toBool() == false;
    }));
    settle();
    const double belowPill = list->mapToScene({0, list->height()}).y() -
                             down->mapToScene({0, down->height()}).y();
    EXPECT_DOUBLE_EQ(belowPill, 84) << "clear of the floating player";
    saveScreenshot(view->grabWindow(), u"detail-pill-down-"_s + suffix);
}

// A translated SRT export asked from the page: its progress window is a
// sheet on the page's window, centred on it, in the page's look.
TEST_P(DetailPageScreenshots, drawsTheTranslationSheetOverThePage) {
    const Look look = GetParam();
    loadsParagraphs = true;
    harness.osFeatures.translation = true;
    FakeTranslationFramework translation;
    translation.sessionScript.holdBatches = true;
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QuickSubtitleTranslationProgressWindows progressWindows(
        engine, translation, [this]() -> QWindow* { return view.get(); },
        [this](QQuickWindow& window) { WindowAppearance::installFollowingTheme(window, theme, display); });
    LinuxFileOps files;
    SubtitleTranslationExportRuns runs({dialogs, files, &translation, progressWindows, {}});
    exportServices.translationRuns = &runs;
    exportServices.preferredLanguages = [] { return QStringList{u"de-DE"_s}; };
    exportServices.keyWindow = [this]() -> QWindow* { return view.get(); };
    const std::shared_ptr<Message> note = addNote(
        u"We went through the plan for the spring release. Everyone agreed on the dates."_s);
    note->setTitle(u"Planning meeting"_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:04.000] We went through the plan for the spring release.\n"
                             "[00:00:04.000 --> 00:00:08.000] Everyone agreed on the dates.\n"_s);
    DetailedTranscriptionViewModel& shown = show(note);
    setDark(look.dark);
    ASSERT_TRUE(spinUntil([&] { return named(u"detailParagraphs"_s)->property("count").toInt() > 0; }));
    shown.exports().exportSRT();
    ASSERT_EQ(dialogs.accessoryPanelCount(), 1);
    // The preferred German, after the untranslated entry and its separator.
    dialogs.selectAccessoryItem(2);
    EXPECT_EQ(dialogs.lastAccessoryPanel().fileName, u"Planning meeting.de.srt"_s);
    TempDir out;
    dialogs.saveAccessoryPanelTo(out.file(dialogs.lastAccessoryPanel().fileName));
    ASSERT_EQ(runs.count(), 1);
    ASSERT_EQ(progressWindows.windows().size(), 1);
    QQuickWindow* sheet = progressWindows.windows().front();
    ASSERT_TRUE(spinUntil([&] {
        return sheet->isExposed() && !translation.sessions().isEmpty() &&
               translation.sessions().back()->batchGate.waiting() == 1;
    }));
    settle();
    EXPECT_EQ(sheet->transientParent(), view.get());
    EXPECT_LE(std::abs(sheet->geometry().center().x() - view->geometry().center().x()), 1);
    const WindowAppearance* appearance = WindowAppearance::of(sheet);
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->isDark(), look.dark);
    QCoreApplication::processEvents();
    saveScreenshot(sheet->grabWindow(), u"detail-translation-sheet-"_s + QString::fromLatin1(look.name));
    saveScreenshot(view->screen()->grabWindow(0).toImage(), u"detail-translation-sheet-screen-"_s + QString::fromLatin1(look.name));

    runs.runs().front()->cancel();
    EXPECT_EQ(runs.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    translation.sessions().back()->batchGate.releaseAll();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(progressWindows.windows().isEmpty());
    EXPECT_FALSE(QFile::exists(out.file(u"Planning meeting.de.srt"_s))) << "a cancelled run writes nothing";
    exportServices = {};
}

INSTANTIATE_TEST_SUITE_P(Looks, DetailPageScreenshots, ::testing::Values(Look{"light", false}, Look{"dark", true}),
                         [](const ::testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });
