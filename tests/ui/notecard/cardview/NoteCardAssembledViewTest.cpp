// The assembled note card in the home list as a person meets it with the
// pointer, the keyboard and the screen reader: the button row on hover and
// its copy feedback, both menus, the timed lines' links, the ten-line cut of
// a long note, the inline edit and the notices of the note's states.
#include "NoteCardViewHarness.h"

#include "support/PrintTo.h"
#include "support/QtMessageCapture.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardControlTexts.h"
#include "ui/qml/design/QuickButtonAccessiblePress.h"
#include "ui/notecard/rules/NoteCardRulesFixture.h"
#include "ui/notecard/views/TypeText.h"
#include "state/recording/RecordingState.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace note_card_assembled_view_tests {
namespace {

// The reference points into the harness, so it is good only while `h` lives. The tests read the
// last text from it and, where one press must make one copy, the list of its writes.
FakePasteboard& clipboardOf(NoteCardViewHarness& h) {
    return h.content.harness.pasteboard;
}

// The texts of a menu's entries as the card's rules give them, "-" for a divider.
QStringList entryNames(const QVariantList& entries) {
    QStringList names;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        // An entry without a "kind" gives an invalid variant, which differs from "divider", so its
        // name is used. An entry without a name becomes an empty string and shows up as a mismatch
        // in the comparisons rather than being skipped.
        names.append(map.value(u"kind"_s) == u"divider"_s ? u"-"_s : map.value(u"name"_s).toString());
    }
    return names;
}

// A point of the list below its last card, where no card is.
QPoint belowTheCards(NoteCardViewHarness& h) {
    QQuickItem* list = h.item(u"homeNotes"_s);
    // Half the list's width across and four pixels above its lower edge, in scene coordinates.
    // This misses the cards only while they leave that strip free, as the single short note in the
    // tests using it does. Without a list the point is (0, 0).
    return list ? list->mapToScene(QPointF(list->width() / 2, list->height() - 4)).toPoint() : QPoint();
}

// With the title field focused on "Groceries": " list" typed at its end goes
// into the title's buffer, and Tab moves on to the text editor `body`.
void typeIntoTheTitleThenTabToTheText(NoteCardViewHarness& h, NoteCardViewModel& card, QQuickItem& body) {
    // End puts the cursor behind the last letter and drops any selection that came with the focus.
    // Without it " list" could replace "Groceries" or land in front of it.
    h.press(Qt::Key_End);
    typeText(h.view.get(), u" list"_s);
    h.settle();
    EXPECT_EQ(card.editTitleBuffer(), u"Groceries list"_s);
    h.press(Qt::Key_Tab);
    QQuickItem* focused = h.view->activeFocusItem();
    // An ASSERT in a helper leaves the helper alone and the calling test runs on, so callers check
    // the text buffer themselves afterwards.
    ASSERT_NE(focused, nullptr);
    // The focus may rest on the editor itself or on an item inside it, so both count as having
    // reached the text.
    EXPECT_TRUE(focused == &body || body.isAncestorOf(focused)) << focused->objectName().toStdString();
}

bool detailShows(NoteCardViewHarness& h, const Message& note) {
    // The test for a selected message comes before its id is read, because there may be none. Ids
    // are compared, so a page open on another note counts as false; a test that wants no page at
    // all has to ask isDetailPresented() as well.
    return h.window().isDetailPresented() && h.window().selectedMessage() &&
           h.window().selectedMessage()->id() == note.id();
}

QString lines(int count) {
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts.append(u"line %1 of the note"_s.arg(i));
    return texts.join(u'\n');
}

} // namespace

TEST(NoteCardAssembledView, hoverShowsTheButtonRowAndACopyKeepsItUntilTheBadgeGoes) {
    NoteCardViewHarness h;
    const auto note = h.addNote(u"words to copy"_s, u"Copy me"_s);
    ASSERT_TRUE(h.cardOf(*note));
    // The keyboard elsewhere: on the list it would show the row as well.
    h.item(u"homeNotes"_s)->setFocus(false);
    h.settle();
    // The badge stands where the copy button was, so either of the two means that the row is
    // there, and false means that both are gone.
    const auto rowShows = [&] {
        return h.inCard(*note, u"cardToolbarButton-copy"_s) != nullptr ||
               h.inCard(*note, u"cardCopiedBadge"_s) != nullptr;
    };
    EXPECT_FALSE(rowShows()) << "no row before the pointer comes";
    EXPECT_FALSE(h.inCard(*note, u"cardMoreActionsButton"_s));

    // The timestamp is a part of the card that is there without the pointer, which makes it a
    // target for bringing the hover about.
    h.moveTo(h.centreOf(*h.inCard(*note, u"cardTimestamp"_s)));
    EXPECT_TRUE(h.inCard(*note, u"cardToolbarButton-copy"_s));
    EXPECT_TRUE(h.inCard(*note, u"cardMoreActionsButton"_s));
    EXPECT_FALSE(h.inCard(*note, u"cardCopiedBadge"_s));
    h.moveTo(belowTheCards(h));
    EXPECT_FALSE(rowShows()) << "leaving hides the row";
    EXPECT_FALSE(h.inCard(*note, u"cardMoreActionsButton"_s));

    h.moveTo(h.centreOf(*h.inCard(*note, u"cardTimestamp"_s)));
    h.click(h.inCard(*note, u"cardToolbarButton-copy"_s));
    EXPECT_EQ(clipboardOf(h).string(), u"words to copy"_s);
    EXPECT_TRUE(h.inCard(*note, u"cardCopiedBadge"_s));
    EXPECT_FALSE(h.inCard(*note, u"cardToolbarButton-copy"_s)) << "the badge takes the copy button's place";

    // The feedback keeps the row after the pointer has gone, for 1.6 s.
    h.moveTo(belowTheCards(h));
    EXPECT_TRUE(h.inCard(*note, u"cardCopiedBadge"_s));
    EXPECT_TRUE(h.inCard(*note, u"cardMoreActionsButton"_s));
    // The harness's clock moves only as the test says, so the limit is checked to the millisecond:
    // at 1599 ms the badge still stands, and one more makes 1600 and it goes. The settle after
    // each step lets the view take up the change.
    h.content.harness.clock.advance(std::chrono::milliseconds(1599));
    h.settle();
    EXPECT_TRUE(h.inCard(*note, u"cardCopiedBadge"_s));
    h.content.harness.clock.advance(std::chrono::milliseconds(1));
    h.settle();
    // The pointer left before the clock moved, so once the badge goes nothing holds the row and
    // the copy button does not come back either.
    EXPECT_FALSE(rowShows());
    EXPECT_FALSE(h.inCard(*note, u"cardMoreActionsButton"_s));
}

// A row the list reuses for another note shows that note's title at once:
// only a title that comes or goes on a card already shown fades.
TEST(NoteCardAssembledView, aReusedRowShowsItsNewNotesTitleAtOnce) {
    NoteCardViewHarness h;
    std::vector<std::shared_ptr<Message>> added;
    // Thirty notes are meant to be more than the view holds at once, so that scrolling to the end
    // has to bring other notes into its rows. The number in each title makes a row that kept its
    // former title show up.
    for (int i = 0; i < 30; ++i)
        added.push_back(h.addNote(u"the text of note %1"_s.arg(i), u"Title %1"_s.arg(i)));
    QQuickItem* list = h.item(u"homeNotes"_s);
    ASSERT_TRUE(list);
    // Lets the fades of the first showing finish here, so that an opacity below 1 after the scroll
    // can only come from the scroll itself.
    h.settle();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // No turn of the event loop: what the rows show now is what the first
    // frame after the scroll draws.
    int shown = 0;
    for (const std::shared_ptr<Message>& note : added) {
        QQuickItem* card = h.cardOf(*note);
        // Notes outside the view may have no card or a hidden one, so only the cards on show are
        // checked.
        if (!card || !card->isVisible())
            continue;
        SCOPED_TRACE(note->title()->toStdString());
        // Counts the cards that were really checked. Without the check on it after the loop, a
        // scroll that left no card visible would pass with nothing compared.
        ++shown;
        QQuickItem* layer = h.inCard(*note, u"titleHeaderTitle"_s);
        ASSERT_TRUE(layer) << "the title is not shown";
        // A fade that had just begun would stand below 1 here, since no time has passed for it to
        // finish.
        EXPECT_DOUBLE_EQ(layer->opacity(), 1.0) << "the title fades in";
        QQuickItem* heading = h.inCard(*note, u"noteHeading"_s);
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->property("text").toString(), *note->title());
    }
    EXPECT_GT(shown, 0);
    // The last note added is the one seen before the scroll. Its being out of sight proves that
    // the view really moved and that the rows checked above are not simply the first ones.
    EXPECT_FALSE(h.cardOf(*added.back()) && h.cardOf(*added.back())->isVisible())
        << "the newest note is at the top, so the end shows the oldest";
}

// Both menus of a ready note: the context menu is Copy Text, a divider and
// the more-actions menu's entries, which end with Delete and never hold
// Copy Text.
TEST(NoteCardAssembledView, theMenusShowTheCardsEntriesAndDeleteAsksFirst) {
    NoteCardViewHarness h;
    // Each row of a menu is made where the menu shows it.
    const QtMessageCapture messages;
    // Qt Quick logs these words when an item is created without a place in the scene. The capture
    // gathers messages from its making on, so one call after both menus have been open covers the
    // rows of both.
    const auto noStrayRows = [&] {
        EXPECT_TRUE(messages.containing(u"not placed in the graphics scene"_s).isEmpty());
    };
    const auto note = h.addNote(u"a ready note"_s, u"Ready"_s);
    NoteCardViewModel* card = h.modelOf(*note);
    ASSERT_NE(card, nullptr);
    // False asks for the more-actions menu's entries and true for the context menu's. The shared
    // list is the base from which the expected context menu is built below.
    const QStringList shared = entryNames(card->menuEntries(false));
    // Stops the test here if the list is empty, because back() on an empty list is undefined.
    ASSERT_FALSE(shared.isEmpty());
    EXPECT_EQ(shared.back(), NoteCardActionTexts::kDelete.text());
    EXPECT_FALSE(shared.contains(NoteCardActionTexts::kCopyText.text()));

    h.click(h.inCard(*note, u"cardTimestamp"_s), Qt::RightButton);
    QObject* context = h.menuOf(*note, u"cardContextMenu"_s);
    ASSERT_TRUE(h.isOpen(context));
    // Put together by hand from Copy Text, a divider and the shared entries, then compared both
    // with what the menu shows and with what the card's rules return. Comparing those two only
    // with each other would miss a mistake they have in common.
    QStringList expected{NoteCardActionTexts::kCopyText.text(), u"-"_s};
    expected.append(shared);
    EXPECT_EQ(h.menuTexts(context), expected);
    EXPECT_EQ(entryNames(card->menuEntries(true)), expected);

    // The more-actions button's menu: the shared entries alone.
    h.press(Qt::Key_Escape);
    // The menu is looked up again on each turn of the wait, so the wait does not depend on the
    // pointer in `context` staying good after the menu closes. For the same reason `context` is
    // fetched anew at the next right click.
    ASSERT_TRUE(spinUntil([&] { return !h.isOpen(h.menuOf(*note, u"cardContextMenu"_s)); }));
    // The right click left the pointer on the card. Going off it and back on gives the row a fresh
    // hover, so the button is there to be clicked.
    h.moveTo(belowTheCards(h));
    h.moveTo(h.centreOf(*h.inCard(*note, u"cardTimestamp"_s)));
    h.click(h.inCard(*note, u"cardMoreActionsButton"_s));
    QObject* more = h.menuOf(*note, u"moreActionsMenu"_s);
    ASSERT_TRUE(h.isOpen(more));
    EXPECT_EQ(h.menuTexts(more), shared);
    noStrayRows();
    h.press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !h.isOpen(more); }));

    // Delete from the context menu asks first; the answer moves the note.
    h.content.harness.library.recycle = [](const QList<std::shared_ptr<Message>>& moved) {
        // Setting the flag is all that this recycling does, so isDeleted() tells the test whether
        // the deletion was carried out. It has to be in place before the alert is answered.
        for (const std::shared_ptr<Message>& recycled : moved)
            recycled->setIsDeleted(true);
        return true;
    };
    h.click(h.inCard(*note, u"cardTimestamp"_s), Qt::RightButton);
    context = h.menuOf(*note, u"cardContextMenu"_s);
    ASSERT_TRUE(h.isOpen(context));
    // The alerts are counted from here, so the check asks for exactly one new alert from this
    // click, whatever came before it.
    const qsizetype alertsBefore = h.content.dialogs.count();
    h.click(h.menuEntry(context, NoteCardActionTexts::kDelete.text()));
    ASSERT_EQ(h.content.dialogs.count(), alertsBefore + 1);
    EXPECT_EQ(h.content.dialogs.last().title, NoteCardActionTexts::kDeleteMessageTitle.text());
    EXPECT_FALSE(note->isDeleted()) << "nothing is deleted before the answer";
    EXPECT_TRUE(spinUntil([&] { return !h.isOpen(h.menuOf(*note, u"cardContextMenu"_s)); }));
    // Answers the alert with its first button, the one that confirms: the note is marked as
    // deleted right after it.
    h.content.dialogs.press(0);
    h.settle();
    EXPECT_TRUE(note->isDeleted());
}

// The menu's button goes while the card edits: the edit begun from it takes
// the keys in its title, so typing edits the note and Tab reaches its text,
// rather than the window's one-key commands and the sidebar.
TEST(NoteCardAssembledView, anEditBegunFromTheMenuTakesTheKeysInItsTitle) {
    NoteCardViewHarness h;
    const auto note = h.addNote(u"milk and eggs"_s, u"Groceries"_s);
    NoteCardViewModel* card = h.modelOf(*note);
    ASSERT_NE(card, nullptr);
    h.moveTo(belowTheCards(h));
    h.moveTo(h.centreOf(*h.inCard(*note, u"cardTimestamp"_s)));
    h.click(h.inCard(*note, u"cardMoreActionsButton"_s));
    QObject* more = h.menuOf(*note, u"moreActionsMenu"_s);
    ASSERT_TRUE(h.isOpen(more));
    h.click(h.menuEntry(more, NoteCardActionTexts::kEditTranscription.text()));
    h.settle();
    ASSERT_TRUE(card->isEditing());
    // Looked up only after the edit has begun, since the title field and the text editor belong to
    // the inline editor and not to the resting card.
    QQuickItem* title = h.inCard(*note, u"inlineEditTitleField"_s);
    QQuickItem* body = h.inCard(*note, u"inlineEditBodyEditor"_s);
    ASSERT_TRUE(title && body);
    // The title may get the focus a few turns of the event loop after the edit begins. Keys sent
    // before that would go to whatever holds the focus, so the test waits before it types.
    ASSERT_TRUE(spinUntil([&] { return title->hasActiveFocus(); }));
    typeIntoTheTitleThenTabToTheText(h, *card, *body);
    // The text must be exactly as it was: the letters typed went to the title alone, and Tab moved
    // the focus without putting a tab character into the text.
    EXPECT_EQ(card->editBuffer(), u"milk and eggs"_s);
}

// A video note's card keeps its thumbnail and its play control with the
// duration while its more-actions menu is open, and after it closes.
TEST(NoteCardAssembledView, aVideoCardKeepsItsThumbnailAndPlaybackWhileItsMenuIsOpen) {
    NoteCardViewHarness h;
    const auto note = h.addPreparedNote(u"words of the video"_s, u"Video"_s, true, [&h](Message& video) {
        // The file name comes from the note's own id, so notes do not share a still. The same name
        // is used for writing the image and for the note's thumbnail field, and the two must agree
        // for the card to find the picture.
        const QString still = video.id().toString(QUuid::WithoutBraces) + u".jpg"_s;
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // A failed save leaves this lambda only: the fields below stay unset, the failure is
        // recorded and the test goes on to its first checks.
        ASSERT_TRUE(image.save(h.audio.file(still), "JPEG"));
        video.setOriginalVideoURLString(u"file:///videos/site-visit.mp4"_s);
        video.setVideoThumbnailFilename(still);
        // Nine seconds, which the card must show as "00:09".
        video.setCachedAudioDuration(9);
    });
    // Run three times, before, during and after the menu. The EXPECT lines come ahead of the
    // ASSERT, so a missing thumbnail or play control is still reported when the duration is
    // missing as well.
    const auto mediaShows = [&] {
        QQuickItem* duration = h.inCard(*note, u"cardDuration"_s);
        EXPECT_NE(h.inCard(*note, u"cardVideoThumbnail"_s), nullptr);
        EXPECT_NE(h.inCard(*note, u"cardPlayButton"_s), nullptr);
        ASSERT_NE(duration, nullptr);
        EXPECT_EQ(duration->property("text").toString(), u"00:09"_s);
    };
    {
        SCOPED_TRACE("before the menu opens");
        mediaShows();
    }

    h.moveTo(h.centreOf(*h.inCard(*note, u"cardTimestamp"_s)));
    h.click(h.inCard(*note, u"cardMoreActionsButton"_s));
    QObject* more = h.menuOf(*note, u"moreActionsMenu"_s);
    ASSERT_TRUE(h.isOpen(more));
    ASSERT_FALSE(h.menuTexts(more).isEmpty());
    {
        SCOPED_TRACE("while the menu is open");
        mediaShows();
        // The words are one short line, so it is not their length that brings this button to the
        // video's card.
        EXPECT_NE(h.inCard(*note, u"viewFullTranscriptButton"_s), nullptr);
    }

    h.press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !h.isOpen(more); }));
    // The earlier traces sit in their own blocks and end there. This one lasts to the end of the
    // test, which is right because only the last check follows.
    SCOPED_TRACE("after the menu closes");
    mediaShows();
}

TEST(NoteCardAssembledView, aClickOnATimedLinePlaysFromItsTime) {
    NoteCardViewHarness h;
    // There is half a second between the end of the first line at 2.0 and the start of the second
    // at 2.5. Playing from exactly 2.5 therefore shows that the clicked line's own start was used,
    // not the end of the line before it.
    const auto note = h.addNote(u"a grocery list for the weekend"_s, u"Groceries"_s, true,
                                u"[00:00:00.000 --> 00:00:02.000] a grocery list\n"
                                "[00:00:02.500 --> 00:00:04.000] for the weekend\n"_s);
    QQuickItem* transcript = h.inCard(*note, u"cardTranscript"_s);
    ASSERT_NE(transcript, nullptr);
    NoteCardViewModel* card = h.modelOf(*note);
    ASSERT_NE(card, nullptr);
    // Inside "for", the second line's first word.
    const int at = static_cast<int>(note->text().indexOf(u"for"_s)) + 1;
    QRectF character;
    // The text item gives the cursor's rectangle for that position, in its own coordinates. It is
    // reached through the meta-object because the method belongs to the QML type.
    ASSERT_TRUE(QMetaObject::invokeMethod(transcript, "positionToRectangle", Q_RETURN_ARG(QRectF, character),
                                          Q_ARG(int, at)));
    // Two pixels to the right of the cursor position puts the pointer on the "o", well inside the
    // word. The click is sent to a point because the centre of the whole text could fall on the
    // other line's words.
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {},
                      transcript->mapToScene(character.center() + QPointF(2, 0)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return card->isPlaying(); }));
    EXPECT_EQ(h.state().currentlyPlayingMessageID(), note->id());
    // The player is there only once something plays, so it is checked before its time is read.
    ASSERT_TRUE(h.state().recording().audioPlayer);
    EXPECT_DOUBLE_EQ(h.state().recording().audioPlayer->currentTime(), 2.5);
    EXPECT_FALSE(h.window().isDetailPresented()) << "a short note's link only plays";
}

// A note read on its own page is cut at ten lines in the card and opens
// that page on a click; any other note shows whole and a click does nothing.
TEST(NoteCardAssembledView, aLongNoteIsCutAtTenLinesAndOpensItsPageOnAClick) {
    // The measuring and all the cases use the same size, because the width decides how the text
    // wraps and the heights are compared with one another.
    const QSize size{520, 1300};
    // The height of ten lines of text in this card width.
    qreal tenLines = 0;
    {
        // The measuring harness lives in its own block and is gone before the cases make theirs.
        NoteCardViewHarness h(size);
        const auto note = h.addNote(lines(10), std::nullopt, false);
        QQuickItem* area = h.inCard(*note, u"cardTextArea"_s);
        ASSERT_NE(area, nullptr);
        tenLines = area->height();
        EXPECT_FALSE(h.inCard(*note, u"viewFullTranscriptButton"_s));
    }
    ASSERT_GT(tenLines, 0);
    // The height of one line, taken from the measured ten. It serves as the tolerance for the cut
    // cards and as the margin for the whole ones.
    const qreal perLine = tenLines / 10;

    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    // Two limits, each tried on both sides. 25 lines show whole and 26 are cut, and at about 500
    // characters the line count alone decides. "wordy " 166 times is 996 characters, so "word"
    // makes 1,000, shown whole, and "words" makes 1,001, cut; these have no newline, so the length
    // alone decides.
    const Case cases[] = {
        {"26 lines", lines(26), true},
        {"25 lines", lines(25), false},
        {"1,001 characters", u"wordy "_s.repeated(166) + u"words"_s, true},
        {"1,000 characters", u"wordy "_s.repeated(166) + u"word"_s, false},
        {"a short note", u"just a few words"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cut text settles its height in one pass.
        const QtMessageCapture messages;
        // Made after the message capture, so that warnings logged while the card is first built
        // and laid out are caught too.
        NoteCardViewHarness h(size);
        const auto note = h.addNote(c.text, std::nullopt, false);
        QQuickItem* area = h.inCard(*note, u"cardTextArea"_s);
        QQuickItem* text = h.inCard(*note, u"cardTranscript"_s);
        ASSERT_TRUE(area && text);
        const QStringList loops = messages.containing(u"Binding loop"_s);
        EXPECT_TRUE(loops.isEmpty()) << loops.join(u'\n').toStdString();
        const int laidOut = text->property("lineCount").toInt();
        if (c.cut) {
            EXPECT_EQ(laidOut, 10);
            EXPECT_TRUE(text->property("truncated").toBool());
            // A cut note must be as tall as a real ten-line note, within half a line, so one line
            // too many or too few fails.
            EXPECT_NEAR(area->height(), tenLines, perLine / 2);
        } else {
            EXPECT_FALSE(text->property("truncated").toBool()) << "shown whole";
            // The short note takes fewer than ten lines, and how many the 1,000 characters take
            // depends on the font, so the height is compared only where there are more than ten.
            // The 25 lines stand at about 25 line heights against a bound of 11.
            if (laidOut > 10) {
                EXPECT_GT(area->height(), tenLines + perLine);
            }
        }
        EXPECT_EQ(h.inCard(*note, u"viewFullTranscriptButton"_s) != nullptr, c.cut);
        h.click(text);
        // The page opens exactly when the text was cut. In the other cases detailShows would also
        // be false with a different note's page open, so the next check asks for no page at all.
        EXPECT_EQ(detailShows(h, *note), c.cut);
        if (!c.cut) {
            EXPECT_FALSE(h.window().isDetailPresented());
        }
    }
}

TEST(NoteCardAssembledView, theScreenReaderReadsTheCardAndRunsItsActionsFromTheLast) {
    NoteCardViewHarness h;
    const auto note = h.addNote(u"words to read"_s, u"Read me"_s);
    NoteCardViewModel* card = h.modelOf(*note);
    ASSERT_NE(card, nullptr);
    QQuickItem* element = h.inCard(*note, u"noteCardAccessible"_s);
    ASSERT_NE(element, nullptr);
    // Qt keeps the interface and owns it, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(element);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    const QString label = accessible->text(QAccessible::Name);
    // The spoken label begins with the title. The comparison with the model below covers the rest,
    // so the wording is not repeated here.
    EXPECT_TRUE(label.startsWith(u"Read me, "_s)) << label.toStdString();
    EXPECT_EQ(label, card->accessibleLabel());
    EXPECT_EQ(accessible->text(QAccessible::Description), card->accessibleValue());
    EXPECT_EQ(accessible->childCount(), 0) << "one element, its children behind it";

    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    const QList<CardAccessibilitySource::Action> listed = card->accessibleActions();
    // The one extra name is the press action, which the reader gets besides the card's own list.
    ASSERT_EQ(names.size(), listed.size() + 1);
    ASSERT_EQ(listed.back().id, u"delete"_s);
    EXPECT_EQ(names.front(), listed.back().name) << "the last of the card's list, Delete, first";
    // The reader's list runs backwards through the card's. With four actions, names[0] is
    // listed[3], names[3] is listed[0], and names[4] is the press.
    for (qsizetype i = 0; i < listed.size(); ++i)
        EXPECT_EQ(names[i], listed[listed.size() - 1 - i].name) << i;
    EXPECT_EQ(names.back(), QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(names.contains(NoteCardActionTexts::kCopyText.text()));

    // Custom actions are run by their displayed name, so the name given must be the very text that
    // actionNames() returned. Copying must leave the page closed, so that the press after it is
    // what opens the page.
    actions->doAction(NoteCardActionTexts::kCopyText.text());
    h.settle();
    EXPECT_EQ(clipboardOf(h).string(), u"words to read"_s);
    EXPECT_FALSE(h.window().isDetailPresented());
    actions->doAction(QAccessibleActionInterface::pressAction());
    h.settle();
    EXPECT_TRUE(detailShows(h, *note)) << "the press activates the card";
}

// The long note's button is read by its label and opens the page on the
// reader's press.
TEST(NoteCardAssembledView, theViewFullTranscriptButtonIsNamedAndPressedByTheScreenReader) {
    // Runs before the harness builds its view, so that what it sets up for buttons is in place
    // when this one is made and pressed.
    installQuickButtonAccessiblePress();
    NoteCardViewHarness h;
    // 26 lines is the smallest line count that is cut, and only a cut text note gets this button.
    const auto note = h.addNote(lines(26), std::nullopt, false);
    QQuickItem* button = h.inCard(*note, u"viewFullTranscriptButton"_s);
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr) << "the button is in the reader's tree";
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), NoteCardControlTexts::kViewFullTranscript.text());
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    h.settle();
    EXPECT_TRUE(detailShows(h, *note));
}

TEST(NoteCardAssembledView, theInlineEditFillsFromTheNoteFollowsTheKeysAndSaveStoresTheTitle) {
    NoteCardViewHarness h;
    const auto note = h.addNote(u"milk and eggs"_s, u"Groceries"_s);
    NoteCardViewModel* card = h.modelOf(*note);
    ASSERT_NE(card, nullptr);
    // Begun on the model and not through the menu, so no click has put the focus into the title.
    // That is why the test gives the title the focus itself before typing.
    card->beginEdit();
    h.settle();
    ASSERT_TRUE(h.inCard(*note, u"cardInlineEditor"_s));
    QQuickItem* title = h.inCard(*note, u"inlineEditTitleField"_s);
    QQuickItem* body = h.inCard(*note, u"inlineEditBodyEditor"_s);
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->property("text").toString(), u"Groceries"_s);
    EXPECT_EQ(body->property("text").toString(), u"milk and eggs"_s);
    EXPECT_FALSE(h.inCard(*note, u"cardTextArea"_s)) << "the editor takes the text's place";
    // The heading does not go in the same turn as the edit begins, so its going is waited for.
    EXPECT_TRUE(spinUntil([&] { return !h.inCard(*note, u"noteHeading"_s); })) << "the editor has its own title";
    // Fetched once and read again after the save. The element behind it must therefore live
    // through the whole edit and change only what it says.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(h.inCard(*note, u"noteCardAccessible"_s));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), NoteCardActionTexts::kEditTranscription.text());
    EXPECT_EQ(accessible->text(QAccessible::Description), QString());
    EXPECT_TRUE(accessible->actionInterface()->actionNames() == QStringList{QAccessibleActionInterface::pressAction()})
        << "no custom actions while editing";

    // Typed into the title, then Tab to the text.
    title->forceActiveFocus(Qt::MouseFocusReason);
    typeIntoTheTitleThenTabToTheText(h, *card, *body);
    // Control and End go to the end of the whole text, wherever Tab left the cursor, so " and
    // bread" follows "eggs".
    h.press(Qt::Key_End, Qt::ControlModifier);
    typeText(h.view.get(), u" and bread"_s);
    h.settle();
    EXPECT_EQ(card->editBuffer(), u"milk and eggs and bread"_s);
    // The keys have changed only the card's buffers. The note keeps its old title until Save,
    // which is what lets Cancel drop the edit.
    EXPECT_EQ(note->title(), std::optional(u"Groceries"_s)) << "nothing stored while typing";

    // Save, among the edit's buttons the row shows without the pointer.
    EXPECT_TRUE(h.inCard(*note, u"cardToolbarButton-cancel"_s));
    EXPECT_FALSE(h.inCard(*note, u"cardMoreActionsButton"_s));
    h.click(h.inCard(*note, u"cardToolbarButton-save"_s));
    // The note has its new title as soon as Save is clicked, while the editor closes only on the
    // index's answer, which the test gives below.
    EXPECT_EQ(note->title(), std::optional(u"Groceries list"_s));
    // The editor stays until the index answered the save.
    EXPECT_TRUE(card->isEditing());
    // Answers the waiting save with success. The ASSERT stops the test here if the call reports
    // false, since the checks below need the save to be finished.
    ASSERT_TRUE(h.content.harness.messageIndex.completeBackgroundSave(true));
    h.settle();
    EXPECT_FALSE(card->isEditing());
    EXPECT_FALSE(h.inCard(*note, u"cardInlineEditor"_s));
    // The title line fades back in.
    ASSERT_TRUE(spinUntil([&] { return h.inCard(*note, u"noteHeading"_s) != nullptr; }));
    EXPECT_EQ(h.inCard(*note, u"noteHeading"_s)->property("text").toString(), u"Groceries list"_s);
    // With the edit over, the same element no longer reads out the editing label.
    EXPECT_NE(accessible->text(QAccessible::Name), NoteCardActionTexts::kEditTranscription.text());
}

TEST(NoteCardAssembledView, eachNoteStateShowsItsNotice) {
    // `prepare` puts the note into its state before the card is looked at, `notice` is the object
    // name of the one part that must show, and `check` looks inside that part.
    struct Case {
        const char* name;
        QString text;
        std::function<void(Message&)> prepare;
        const char* notice;
        // The card's rules for that notice, as the view shows them.
        std::function<void(NoteCardViewHarness&, Message&, NoteCardViewModel&)> check;
    };
    const Case cases[] = {
        {"an interrupted audio import that keeps its media", u"Processing audio..."_s,
         [](Message& note) { NoteCardRulesFixture::stopAudioImport(note, true); }, "cardImportNotice",
         [](NoteCardViewHarness& h, Message& note, NoteCardViewModel& card) {
             // The expected texts come from the card's model, so this checks that the view shows
             // what the rules say without fixing the wording here.
             const QVariantMap notice = card.importNoticeForView();
             QQuickItem* shown = h.inCard(note, u"cardImportNotice"_s);
             EXPECT_EQ(h.inCard(note, u"importNoticeTitle"_s)->property("text").toString(),
                       notice.value(u"title"_s).toString());
             const QVariantList buttons = notice.value(u"buttons"_s).toList();
             ASSERT_EQ(buttons.size(), 2) << "retry and delete";
             for (const QVariant& button : buttons) {
                 const QString id = button.toMap().value(u"id"_s).toString();
                 SCOPED_TRACE(id.toStdString());
                 // Each button's object name is the prefix and the entry's id, so "delete" is
                 // found as "importNoticeButton_delete". The order of the buttons does not matter.
                 QQuickItem* item = h.inCard(note, u"importNoticeButton_"_s + id);
                 ASSERT_NE(item, nullptr);
                 EXPECT_TRUE(shown->isAncestorOf(item));
                 EXPECT_EQ(item->property("text").toString(), button.toMap().value(u"name"_s).toString());
             }
             // Its Delete asks first, as the card's other Delete does.
             const qsizetype before = h.content.dialogs.count();
             h.click(h.inCard(note, u"importNoticeButton_delete"_s));
             ASSERT_EQ(h.content.dialogs.count(), before + 1);
             EXPECT_EQ(h.content.dialogs.last().title, NoteCardActionTexts::kDeleteMessageTitle.text());
         }},
        {"a stale placeholder", u"Transcribing..."_s, [](Message&) {}, "cardErrorNotice",
         [](NoteCardViewHarness& h, Message& note, NoteCardViewModel& card) {
             EXPECT_EQ(h.inCard(note, u"cardErrorNotice"_s)->property("title").toString(),
                       card.errorNoticeForView().value(u"title"_s).toString());
             // Two empty titles would be equal, so the check above needs this one to mean
             // anything.
             EXPECT_FALSE(card.errorNoticeForView().value(u"title"_s).toString().isEmpty());
         }},
        {"a note being polished", u"words to polish"_s, [](Message& note) { note.setIsPolishing(true); },
         "cardPolishingNotice",
         [](NoteCardViewHarness& h, Message& note, NoteCardViewModel& card) {
             QQuickItem* shown = h.inCard(note, u"cardPolishingNotice"_s);
             EXPECT_EQ(shown->property("title").toString(), card.polishingNoticeForView().value(u"title"_s).toString());
             // The note's own words stay readable inside the notice while the polishing runs.
             EXPECT_EQ(shown->property("text").toString(), u"words to polish"_s);
         }},
    };
    // The parts that can fill the card's middle. The plain transcript is among them because a
    // notice takes its place instead of standing beside it.
    const QStringList notices{u"cardImportNotice"_s, u"cardErrorNotice"_s, u"cardPolishingNotice"_s,
                              u"cardTranscript"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardViewHarness h;
        const auto note = h.addPreparedNote(c.text, std::nullopt, true, c.prepare);
        NoteCardViewModel* card = h.modelOf(*note);
        ASSERT_NE(card, nullptr);
        // Exactly one of the four may show, the one the case names; both a missing notice and a
        // second one fail, each with its name.
        for (const QString& name : notices)
            EXPECT_EQ(h.inCard(*note, name) != nullptr, name == QString::fromLatin1(c.notice)) << name.toStdString();
        // The checks use the notice's item without testing it for null, so they run only when it
        // is there. Its absence has already been reported by the loop above.
        if (h.inCard(*note, QString::fromLatin1(c.notice)))
            c.check(h, *note, *card);
    }
}

// The keyboard from the list: Tab reaches the row's buttons in order, Space
// and Return press them, Return on the list activates the current card and
// the Menu key opens its context menu.
TEST(NoteCardAssembledView, tabReachesTheRowsButtonsInOrderAndSpaceAndReturnPressThem) {
    // Each key gets a harness of its own, so the count of copies starts from nothing in both
    // rounds.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        NoteCardViewHarness h;
        const auto note = h.addNote(u"words from the keyboard"_s, u"Keys"_s);
        h.item(u"homeNotes"_s)->forceActiveFocus(Qt::TabFocusReason);
        h.settle();
        QQuickItem* copy = h.inCard(*note, u"cardToolbarButton-copy"_s);
        QQuickItem* more = h.inCard(*note, u"cardMoreActionsButton"_s);
        ASSERT_TRUE(copy && more) << "the keyboard on the card shows its row";

        QStringList reached;
        for (int step = 0; step < 3; ++step) {
            h.press(Qt::Key_Tab);
            QQuickItem* focused = h.view->activeFocusItem();
            ASSERT_NE(focused, nullptr);
            // The focus sits on an item inside the button, so the button is recognised as its
            // ancestor. Any other item is listed by its object name, which puts an unexpected stop
            // into the failure message.
            reached.append(copy->isAncestorOf(focused)   ? u"copy"_s
                           : more->isAncestorOf(focused) ? u"more"_s
                                                         : focused->objectName());
        }
        EXPECT_EQ(reached, (QStringList{u"copy"_s, u"more"_s, u"cardPlayButton"_s}));

        // Back onto the menu button, which opens its menu.
        h.press(Qt::Key_Backtab);
        // The last Tab ended on the play button, so one step back is the menu button.
        ASSERT_TRUE(more->isAncestorOf(h.view->activeFocusItem()));
        h.press(key);
        QObject* menu = h.menuOf(*note, u"moreActionsMenu"_s);
        ASSERT_TRUE(spinUntil([&] { return h.isOpen(menu); }));
        EXPECT_EQ(h.menuTexts(menu), entryNames(h.modelOf(*note)->menuEntries(false)));
        h.press(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !h.isOpen(menu); }));

        // And onto the copy button, which copies.
        auto* menuButton = more->findChild<QQuickItem*>(u"moreActionsPressButton"_s);
        ASSERT_NE(menuButton, nullptr);
        // The focus is set here by hand, so the step back to the copy button does not depend on
        // where the closed menu left it.
        menuButton->forceActiveFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Backtab);
        ASSERT_TRUE(copy->isAncestorOf(h.view->activeFocusItem()));
        h.press(key);
        EXPECT_EQ(clipboardOf(h).string(), u"words from the keyboard"_s);
        // The text alone would look the same after two copies, so the writes are counted to catch
        // a key that acts both on press and on release.
        EXPECT_EQ(clipboardOf(h).writes.size(), 1) << "one press, one copy";
        EXPECT_TRUE(h.inCard(*note, u"cardCopiedBadge"_s));
    }
}

TEST(NoteCardAssembledView, returnOnTheListActivatesTheCurrentCard) {
    struct Case {
        const char* name;
        QString text;
        std::function<void(Message&)> prepare;
        bool opensPage;
    };
    // Return is the card's activation: even a short ready note opens its page, though a click on a
    // short note does nothing. A failed note has no page to open this way and plays instead.
    const Case cases[] = {
        {"a ready note opens its page", u"a ready note"_s, [](Message&) {}, true},
        {"a failed note plays", u"no words"_s,
         [](Message& note) { note.setTranscriptionStatus(MessageTranscriptionStatus::failed); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardViewHarness h;
        const auto note = h.addPreparedNote(c.text, std::nullopt, true, c.prepare);
        NoteCardViewModel* card = h.modelOf(*note);
        ASSERT_NE(card, nullptr);
        h.item(u"homeNotes"_s)->forceActiveFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        EXPECT_EQ(detailShows(h, *note), c.opensPage);
        // The two outcomes exclude each other, so a note that opens its page must not start to
        // play, and one that plays must not open it.
        EXPECT_EQ(card->isPlaying(), !c.opensPage);
    }
}

// Space on the list is a click on its current card, as on the card's text:
// a note read on its own page opens it, any other note does nothing (Return
// is the card's activation, above).
TEST(NoteCardAssembledView, spaceOnTheListClicksTheCurrentCard) {
    struct Case {
        const char* name;
        QString text;
        bool opensPage;
    };
    const Case cases[] = {{"a long note", lines(26), true}, {"a short note", u"just a few words"_s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardViewHarness h({520, 900});
        const auto note = h.addNote(c.text, std::nullopt, false);
        NoteCardViewModel* card = h.modelOf(*note);
        ASSERT_NE(card, nullptr);
        h.item(u"homeNotes"_s)->forceActiveFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Space);
        EXPECT_EQ(detailShows(h, *note), c.opensPage);
        // With the short note, detailShows would be false for another note's page too, so this
        // makes sure that no page is open at all.
        EXPECT_EQ(h.window().isDetailPresented(), c.opensPage);
        // Space must not play in either case, which sets it apart from Return.
        EXPECT_FALSE(card->isPlaying());
    }
}

TEST(NoteCardAssembledView, theMenuKeyOpensTheContextMenuAndEscapeClosesIt) {
    NoteCardViewHarness h;
    const auto note = h.addNote(u"a ready note"_s);
    QQuickItem* list = h.item(u"homeNotes"_s);
    list->forceActiveFocus(Qt::TabFocusReason);
    h.press(Qt::Key_Menu);
    QObject* menu = h.menuOf(*note, u"cardContextMenu"_s);
    ASSERT_TRUE(h.isOpen(menu));
    // value(0) gives an empty string if the menu has no entries, so an empty menu fails this check
    // without reading past the end of the list.
    EXPECT_EQ(h.menuTexts(menu).value(0), NoteCardActionTexts::kCopyText.text());
    h.press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !h.isOpen(h.menuOf(*note, u"cardContextMenu"_s)); }));
    // The focus has to return without help from the test, or the next key pressed would no longer
    // reach the list.
    EXPECT_TRUE(list->hasActiveFocus()) << "the keyboard goes back to the list";
}

} // namespace note_card_assembled_view_tests
