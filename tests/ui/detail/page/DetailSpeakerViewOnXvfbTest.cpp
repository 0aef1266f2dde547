// A note with stored speakers on its page in a real window on the test's own
// X server: it opens as speaker rows in the paragraphs' place, a row's time
// plays from there, playback is followed row by row, and the rows are drawn
// light and dark for a person to look at.
#include "DetailSpeakersFixture.h"
#include "DetailPageWindow.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "support/QuickItemSearch.h"
#include "support/SpinUntil.h"
#include "ui/detail/DetailPlaybackFollow.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

DiarizationManagerAlignedSegment speakerViewPiece(qint64 id, const QString& speaker, const QString& text,
                                                  double start) {
    return DiarizationManagerAlignedSegment{id, speaker, speaker, u"aligned:%1"_s.arg(id), text, start, start + 2};
}

class DetailSpeakerViewOnXvfb : public DetailPageWindowTest<DetailSpeakersFixture> {
protected:
    // Three speakers and the local user, one paragraph of text and of
    // translation per block; the last block is two rows.
    std::shared_ptr<Message> speakerNote() {
        const QList<std::pair<QString, QStringList>> blocks{
            {u"S1"_s, {u"Welcome to the spring planning."_s, u"We have three topics."_s}},
            {u"S2"_s, {u"I can start with the budget."_s}},
            {u"__mq_me"_s, {u"Please keep it short."_s}},
            {u"S3"_s, {u"One."_s, u"Two."_s, u"Three."_s, u"Four."_s, u"Five."_s, u"Six."_s, u"Seven."_s,
                       u"Eight."_s, u"Nine, and <b>done</b>."_s}},
        };
        QList<DiarizationManagerAlignedSegment> pieces;
        QStringList paragraphs;
        QList<SpeakerTurn> turns;
        for (const auto& [speaker, texts] : blocks) {
            const double start = pieces.size() * 2.0;
            for (const QString& text : texts)
                pieces.append(speakerViewPiece(pieces.size(), speaker, text, pieces.size() * 2.0));
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, start, pieces.size() * 2.0});
            paragraphs.append(texts.join(u' '));
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        const std::shared_ptr<Message> note = addNote(paragraphs.join(u"\n\n"_s));
        note->setTitle(u"Spring planning"_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:30.000] Spring planning."_s);
        note->setSpeakerTurns(turns);
        note->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Bea <i>Marsh</i>"_s}});
        note->setTranslatedText(u"Willkommen zur Frühjahrsplanung. Wir haben drei Themen.\n\n"
                                "Ich fange mit dem Budget an.\n\nBitte kurz.\n\n"
                                "Eins. Zwei. Drei. Vier. Fünf. Sechs. Sieben. Acht. Neun, und fertig."_s);
        return note;
    }

    // Three blocks whose pieces are the note's timed lines and its text, so
    // that each sentence opens for editing.
    std::shared_ptr<Message> editableSpeakerNote() {
        const QList<std::pair<QString, QString>> lines{
            {u"S1"_s, u"Welcome to the spring planning."_s}, {u"S1"_s, u"We have three topics."_s},
            {u"S2"_s, u"I can start with the budget."_s}, {u"S3"_s, u"Please keep it short."_s}};
        QList<DiarizationManagerAlignedSegment> pieces;
        QStringList timed;
        QStringList words;
        QList<SpeakerTurn> turns;
        for (const auto& [speaker, text] : lines) {
            const double start = pieces.size() * 2.0;
            pieces.append(speakerViewPiece(pieces.size(), speaker, text, start));
            timed.append(u"[00:00:%1.000 --> 00:00:%2.000] "_s.arg(int(start), 2, 10, QChar(u'0'))
                             .arg(int(start) + 2, 2, 10, QChar(u'0')) +
                         text);
            words.append(text);
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, start, start + 2});
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        const std::shared_ptr<Message> note = addNote(words.join(u' '));
        note->setTitle(u"Spring planning"_s);
        note->setTimestampedText(timed.join(u'\n'));
        note->setSpeakerTurns(turns);
        return note;
    }

    // One row a block, the two speakers in turn: `shortRows` rows of a word
    // or two, then rows of several lines, so that a screen at the end holds
    // fewer rows than one at the top.
    std::shared_ptr<Message> longSpeakerNote(int shortRows, int longRows) {
        QList<DiarizationManagerAlignedSegment> pieces;
        QStringList paragraphs;
        QList<SpeakerTurn> turns;
        const QString longText = QStringList(12, u"We went through the figures of the spring once more."_s).join(u' ');
        for (int i = 0; i < shortRows + longRows; ++i) {
            const QString speaker = i % 2 ? u"S2"_s : u"S1"_s;
            const QString text = i < shortRows ? u"Line %1."_s.arg(i) : longText;
            pieces.append(speakerViewPiece(i, speaker, text, i * 2.0));
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, i * 2.0, i * 2.0 + 2});
            paragraphs.append(text);
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        const std::shared_ptr<Message> note = addNote(paragraphs.join(u"\n\n"_s));
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] Line 0."_s);
        note->setSpeakerTurns(turns);
        return note;
    }

    // Every row the view holds, those it shows and those waiting in its pool.
    QList<QQuickItem*> rowItems() {
        QList<QQuickItem*> rows;
        for (QQuickItem* item : named(u"speakerTranscriptView"_s)->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (item->objectName().startsWith(u"speakerRow."_s))
                rows.append(item);
        }
        return rows;
    }

    void click(QQuickItem* item, QPointF at = {-1, -1}) {
        ASSERT_NE(item, nullptr);
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
        runTurns();
        settle();
    }

    DetailedTranscriptionViewModel& show(const std::shared_ptr<Message>& note) {
        showsSpeakerView = true;
        DetailedTranscriptionViewModel& shown = showPage(note);
        runTurns();
        settle();
        return shown;
    }

    // Rows have no object parent: they are found in the item tree.
    QQuickItem* row(const QString& id) const {
        const QList<QQuickItem*> found = items(u"speakerRow."_s + id);
        return found.isEmpty() ? nullptr : found.first();
    }
    QQuickItem* rowPart(const QString& id, const QString& part) const {
        QQuickItem* item = row(id);
        QQuickItem* found =
            item ? firstItemWhere(item, [&part](QQuickItem* i) { return i->objectName() == part; }) : nullptr;
        EXPECT_NE(found, nullptr) << id.toStdString() << " " << part.toStdString();
        return found;
    }
};

} // namespace

TEST_F(DetailSpeakerViewOnXvfb, opensAsSpeakerRowsPlaysFromARowAndFollowsPlayback) {
    DetailedTranscriptionViewModel& shown = show(speakerNote());
    ASSERT_TRUE(shown.showSpeakerView());
    ASSERT_TRUE(spinUntil([&] { return row(u"b3-1"_s) != nullptr; }));
    EXPECT_TRUE(named(u"detailSpeakerViewSlot"_s)->isVisible());
    EXPECT_FALSE(named(u"detailParagraphs"_s)->isVisible());
    EXPECT_EQ(shown.speakerTranscript()->count(), 5);

    // Names and texts are plain text, markup and all.
    QQuickItem* name = rowPart(u"b1-0"_s, u"speakerNameTagName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), u"Bea <i>Marsh</i>"_s);
    EXPECT_EQ(rowPart(u"b0-0"_s, u"speakerNameTagName"_s)->property("text").toString(), u"Speaker 1"_s);
    EXPECT_FALSE(rowPart(u"b3-1"_s, u"speakerRowName"_s)->isVisible());
    EXPECT_EQ(rowPart(u"b3-1"_s, u"speakerRowText"_s)->property("transcript").toString(),
              u"Nine, and <b>done</b>."_s);
    QQuickItem* translation = rowPart(u"b1-0"_s, u"speakerRowTranslation"_s);
    EXPECT_TRUE(translation->isVisible());
    EXPECT_EQ(translation->property("text").toString(), u"Ich fange mit dem Budget an."_s);

    // A row's time plays through the page's player.
    QQuickItem* time = rowPart(u"b2-0"_s, u"speakerRowTime"_s);
    ASSERT_NE(time, nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      time->mapToScene(QPointF(time->width() / 2, time->height() / 2)).toPoint());
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return playbackRecord->contains(u"play 6"_s);
    })) << playbackRecord->join(u", "_s).toStdString();

    // A word of a row's text plays from its piece's start.
    QQuickItem* words = rowPart(u"b3-1"_s, u"speakerRowText"_s);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, words->mapToScene(QPointF(6, 8)).toPoint());
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return playbackRecord->contains(u"play 24"_s);
    })) << playbackRecord->join(u", "_s).toStdString();

    // The speaker's name is a heading for the screen reader.
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(rowPart(u"b0-0"_s, u"speakerRowName"_s));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    // With the block's time, as the name tag also opens the rename.
    EXPECT_TRUE(heading->text(QAccessible::Name).startsWith(u"Speaker 1, "_s))
        << heading->text(QAccessible::Name).toStdString();
    QAccessibleInterface* timeButton = QAccessible::queryAccessibleInterface(time);
    ASSERT_NE(timeButton, nullptr);
    EXPECT_EQ(timeButton->role(), QAccessible::Button);
    EXPECT_FALSE(timeButton->text(QAccessible::Name).isEmpty());

    // Playing into the last row asks the page to scroll there, once.
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(29);
    runTurns();
    settle();
    EXPECT_EQ(shown.follow()->lastFollowChunkID(), u"b3-1"_s);
}

// Rows scrolled out wait in the view's pool for the rows that come in rather
// than being made anew, as each row's header holds its tags, popovers and
// menu; a row in the pool never stands for the playing row.
TEST_F(DetailSpeakerViewOnXvfb, keepsRowsScrolledOutForTheRowsComingInAndNoneOfThemPlays) {
    DetailedTranscriptionViewModel& shown = show(longSpeakerNote(40, 40));
    ASSERT_TRUE(spinUntil([&] { return row(u"b1-0"_s) != nullptr; }));
    // Not the first row: the list keeps its current item, the first, made.
    const QPointer<QQuickItem> second = row(u"b1-0"_s);
    const qsizetype made = rowItems().size();
    ASSERT_GE(made, 4);
    // The playing row is the last made on the first screen, so that the few
    // rows of the last screen do not all come from the rows above it.
    const int playing = static_cast<int>(made) - 1;
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(playing * 2.0 + 1);
    runTurns();
    settle();
    ASSERT_TRUE(row(u"b%1-0"_s.arg(playing))->property("isPlayingRow").toBool());

    QMetaObject::invokeMethod(named(u"speakerTranscriptView"_s), "positionViewAtEnd");
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* shown = row(u"b1-0"_s);
        return !shown || !shown->isVisible();
    })) << "scrolled out";
    EXPECT_FALSE(second.isNull()) << "the row scrolled out was destroyed";
    for (QQuickItem* item : rowItems())
        EXPECT_FALSE(item->property("isPlayingRow").toBool()) << item->objectName().toStdString();
}

TEST_F(DetailSpeakerViewOnXvfb, drawsSpeakerRowsLightAndDark) {
    DetailedTranscriptionViewModel& shown = show(speakerNote());
    ASSERT_TRUE(spinUntil([&] { return row(u"b3-1"_s) != nullptr; }));
    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(7);
    runTurns();
    // The playing piece's band, in either look.
    for (const bool dark : {false, true}) {
        setDark(dark);
        settle();
        EXPECT_TRUE(spinUntil([&] { return !shownItems(u"playbackBand"_s).isEmpty(); })) << dark;
        saveScreenshot(view->grabWindow(), dark ? u"detail-speaker-rows-dark"_s : u"detail-speaker-rows-light"_s);
    }
}

// In edit mode a sentence click opens its editor (no play); typing and
// Return save into the note; the block menu moves a block to another speaker
// and the page's toast offers its undo; Escape cancels an editor. Drawn
// light and dark with a block in edit and the move menu open.
TEST_F(DetailSpeakerViewOnXvfb, editsASentenceAndMovesABlockThroughTheWindow) {
    loadsParagraphs = true;
    const std::shared_ptr<Message> note = editableSpeakerNote();
    DetailedTranscriptionViewModel& shown = show(note);
    ASSERT_TRUE(spinUntil([&] { return row(u"b2-0"_s) != nullptr; }));
    shown.toggleBulkEditMode();
    runTurns();
    settle();
    ASSERT_TRUE(shown.speakerTranscript()->isEditingEnabled());
    SpeakerSentenceEditor& editor = *shown.speakerTranscript()->sentenceEditor();

    const qsizetype played = playbackRecord->size();
    click(rowPart(u"b1-0"_s, u"speakerRowText"_s), QPointF(8, 8));
    ASSERT_TRUE(spinUntil([&] { return editor.isOpen(); }));
    EXPECT_EQ(editor.editingSegmentID(), 2);
    EXPECT_EQ(playbackRecord->size(), played);
    ASSERT_TRUE(spinUntil([&] { return !items(u"speakerSentenceEditor"_s).isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] { return focusedItemName(*view) == u"autoSizingTextEditorField"_s; }));
    // The screen reader names the field by its speaker and the toolbar's
    // buttons by what they do.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(view->activeFocusItem());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), u"Speaker 2"_s);
    for (const auto& [part, name] : {std::pair{u"speakerSentenceEdit.move"_s, u"Move sentence to speaker"_s},
                                     std::pair{u"speakerSentenceEdit.finish"_s, u"Save"_s},
                                     std::pair{u"speakerSentenceEdit.cancel"_s, u"Cancel"_s}}) {
        const QList<QQuickItem*> found = items(part);
        ASSERT_FALSE(found.isEmpty()) << part.toStdString();
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(found.first());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), name);
    }
    for (const bool dark : {false, true}) {
        setDark(dark);
        settle();
        saveScreenshot(view->grabWindow(), dark ? u"detail-speaker-edit-dark"_s : u"detail-speaker-edit-light"_s);
    }
    setDark(false);
    tap(X11Key::end);
    tap(X11Key::a);
    tap(X11Key::returnKey);
    ASSERT_TRUE(spinUntil([&] {
        runTurns();
        return !editor.isOpen();
    }));
    EXPECT_TRUE(note->text().contains(u"budget.a"_s)) << note->text().toStdString();

    // Escape cancels an editor without saving.
    click(rowPart(u"b2-0"_s, u"speakerRowText"_s), QPointF(8, 8));
    ASSERT_TRUE(spinUntil([&] { return editor.isOpen(); }));
    ASSERT_TRUE(spinUntil([&] { return focusedItemName(*view) == u"autoSizingTextEditorField"_s; }));
    tap(X11Key::a);
    tap(X11Key::escape);
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return !editor.isOpen();
    }));
    EXPECT_FALSE(note->text().contains(u"short.a"_s));

    // The block menu, by its accessible name, moves the third block.
    QQuickItem* actions = rowPart(u"b2-0"_s, u"speakerBlockActions"_s);
    QAccessibleInterface* actionsButton = QAccessible::queryAccessibleInterface(actions);
    ASSERT_NE(actionsButton, nullptr);
    EXPECT_EQ(actionsButton->text(QAccessible::Name), u"More Actions"_s);
    // By keyboard: the focused menu button shows its ring, Space opens the
    // menu and Escape closes it.
    const auto moveItemShown = [&] {
        const QList<QQuickItem*> found = items(u"speakerBlockActions.moveItem"_s);
        return !found.isEmpty() && found.first()->isVisible();
    };
    actions->forceActiveFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(actions->property("visualFocus").toBool());
    tap(X11Key::space);
    ASSERT_TRUE(spinUntil(moveItemShown));
    tap(X11Key::escape);
    EXPECT_TRUE(spinUntil([&] { return !moveItemShown(); }));

    click(actions);
    ASSERT_TRUE(spinUntil(moveItemShown));
    EXPECT_FALSE(items(u"speakerBlockActions.mergePrevious"_s).isEmpty());
    EXPECT_TRUE(items(u"speakerBlockActions.mergeNext"_s).isEmpty());
    click(items(u"speakerBlockActions.moveItem"_s).first());
    ASSERT_TRUE(spinUntil([&] { return !items(u"speakerMoveMenu.S1"_s).isEmpty(); }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-speaker-move-menu-light"_s);
    click(items(u"speakerMoveMenu.S1"_s).first());
    ASSERT_TRUE(spinUntil([&] {
        runTurns();
        return note->speakerLabelOverrides().has_value();
    }));
    ASSERT_TRUE(speakerPart->speakerUndo().has_value());
    EXPECT_EQ(speakerPart->speakerUndo()->kind.label, u"Speaker 1"_s);
    // The scripted alignment shows the stored correction as the real one
    // would.
    harness.speakerAlignment.blocksOtherwise[3].speakerId = u"S1"_s;
    shown.speakerTranscript()->rebuildBlocks();
    settle();
    for (const bool dark : {false, true}) {
        setDark(dark);
        settle();
        saveScreenshot(view->grabWindow(), dark ? u"detail-speaker-moved-dark"_s : u"detail-speaker-moved-light"_s);
    }

    // A merge joins the rows into one block, remaking the row whose menu
    // was picked from.
    setDark(false);
    click(rowPart(u"b1-0"_s, u"speakerBlockActions"_s));
    ASSERT_TRUE(spinUntil([&] { return !items(u"speakerBlockActions.mergePrevious"_s).isEmpty(); }));
    QQuickItem* mergePrevious = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (QQuickItem* item : items(u"speakerBlockActions.mergePrevious"_s)) {
            if (item->isVisible())
                mergePrevious = item;
        }
        return mergePrevious != nullptr;
    }));
    click(mergePrevious);
    ASSERT_TRUE(spinUntil([&] {
        runTurns();
        return note->speakerLabelOverrides() && note->speakerLabelOverrides()->size() == 2;
    }));
    EXPECT_EQ(speakerPart->speakerUndo()->kind.label, u"Speaker 1"_s);
}
