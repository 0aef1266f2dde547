// The page's paragraph editor over the app-wide state on fakes and the page's
// real paragraph list: opening, saving with character offsets, the refusals
// when the note's text was replaced under an open editor (per occasion, and
// for a text equal only after normalisation), a second paragraph asked for
// while one is open, deferred requests, a paragraph only the second loading
// stage brings, the speaker view's sentence edits, and an edit the library
// does not store, saved, left and flushed.
#include "DetailPageFixture.h"

#include "core/InFlightEditFlusher.h"
#include "core/StoredJson.h"
#include "support/LogCapture.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/DetailParagraphEditor.h"
#include "ui/detail/DetailParagraphList.h"
#include "ui/detail/DetailParagraphListModel.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Taken from the editor's own constant, so that the fixture looks up and removes the very entry
// the editor makes in the shared flusher.
const QString kFlushKey = QString::fromUtf16(DetailParagraphEditor::kFlushKey);

// Runs what waits for the event loop: the page's rebuild turns, alerts.
void settleTurns() {
    // One call of sendPostedEvents delivers what was queued when it began; a call posted during
    // delivery waits for the next one. The rebuild posts further turns of its own, so several
    // rounds are needed, and the fixed count keeps a chain that posts itself again from hanging
    // the test.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Second 1 with "Two." gives "[00:00:01.000 --> 00:00:01.900] Two.". The text goes in last, so a
// percent sign in it is not taken for a placeholder. There is no carry into minutes, so the second
// must stay below 60.
QString lineAt(int second, const QString& text) {
    return u"[00:00:%1.000 --> 00:00:%1.900] %2"_s.arg(second, 2, 10, QChar(u'0')).arg(text);
}

// One timed line per paragraph of the text, in order.
QString timedLinesFor(const QStringList& paragraphs) {
    QStringList lines;
    // The paragraph's index is its second, so the lines are in order and do not overlap: each ends
    // at .900, a tenth before the next begins.
    for (int i = 0; i < paragraphs.size(); ++i)
        lines << lineAt(i, paragraphs.at(i));
    return lines.join(u'\n');
}

// Each test drives the page through its view model and reads the outcome from the note, the
// registry, the dialogs, the toasts and the log. The members hold one note at a time: a test that
// opens a page per case finds the latest one in `note`.
class DetailParagraphEditorTest : public ::testing::Test, public DetailPageFixture {
protected:
    DetailParagraphEditorTest() {
        loadsParagraphs = true;
        // A Save awaits its index save; here it answers at once unless a
        // test holds it.
        harness.messageIndex.backgroundSaveResult = true;
    }
    // The flusher is shared by the whole process. A test that ends with an editor open would
    // otherwise leave its entry behind, and the next test would see registered() answer true
    // before it had opened anything.
    ~DetailParagraphEditorTest() override { InFlightEditFlusher::shared().remove(kFlushKey); }

    // A page showing the paragraphs, each on its own timed line.
    DetailedTranscriptionViewModel& openPage(const QStringList& paragraphs,
                                             MessageSourceType type = MessageSourceType::recorded) {
        // A blank line between paragraphs is the form the tests expect back after an edit:
        // {"One.", "Two."} becomes "One.\n\nTwo.", and a saved edit must leave the two line breaks
        // alone.
        note = notes.addNote(type, paragraphs.join(u"\n\n"_s));
        note->setTimestampedText(timedLinesFor(paragraphs));
        DetailedTranscriptionViewModel& shown = page(note);
        // The page loads in steps: appeared() starts it, the clock runs what is due without moving
        // the time on, and the queued turns then build the paragraphs. Without the last step the
        // list would still be empty at the check below.
        shown.appeared();
        harness.clock.advance(0.0);
        settleTurns();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_EQ(shown.transcriptParagraphs().size(), paragraphs.size());
        return shown;
    }
    DetailParagraphList& list(DetailedTranscriptionViewModel& shown) {
        // The cast is unchecked and holds only while the page is built over the real list. A page
        // over another kind of list must not be passed here.
        return static_cast<DetailParagraphList&>(shown.paragraphs());
    }
    DetailParagraphEditor& editor(DetailedTranscriptionViewModel& shown) {
        return *shown.paragraphs().paragraphEditor();
    }
    // Reads the model's paragraphs and not transcriptParagraphs(), so a change that reaches the
    // list but not its model is noticed.
    static QStringList shownTexts(DetailedTranscriptionViewModel& shown) {
        QStringList texts;
        for (const TranscriptParagraph& paragraph : shown.paragraphModel()->paragraphs())
            texts << paragraph.text;
        return texts;
    }
    bool registered() const { return InFlightEditFlusher::shared().contains(kFlushKey); }
    // The note replaced under the page, as a re-transcription does it.
    void replaceNoteText(const QString& text) { note->setText(text); }

    std::shared_ptr<Message> note;
    LogCapture log;
};

} // namespace

TEST_F(DetailParagraphEditorTest, editingIsOfferedOnlyForAFinishedNoteNobodyWritesInto) {
    struct Case {
        const char* name;
        std::function<void(Message&, VirevidState&)> prepare;
        bool offered;
    };
    // An empty `prepare` leaves the note as openPage made it. The blank case differs from the
    // empty one on purpose: a single space still counts as text, so editing stays on offer.
    const Case cases[] = {
        {"a finished note", {}, true},
        {"an empty text", [](Message& n, VirevidState&) { n.setText(QString()); }, false},
        {"a blank text still is a text", [](Message& n, VirevidState&) { n.setText(u" "_s); }, true},
        {"while recording", [](Message&, VirevidState& s) { s.setRecording(true); }, false},
        {"streamed into", [](Message& n, VirevidState& s) { s.setStreamingMessageId(n.id()); }, false},
        {"another note streamed into",
         [](Message&, VirevidState& s) { s.setStreamingMessageId(QUuid::createUuid()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailedTranscriptionViewModel& shown = openPage({u"One."_s});
        // Calling an empty std::function throws, so the first case has to be passed over here.
        if (c.prepare)
            c.prepare(*note, *state);
        EXPECT_EQ(shown.canEditTranscript(), c.offered);
        // All the cases share one app state, and a recording or a streaming id left set would turn
        // the offer off for the next case too.
        state->setRecording(false);
        state->setStreamingMessageId(std::nullopt);
    }
}

TEST_F(DetailParagraphEditorTest, anEditorOpensOnTheParagraphsTextAndAnUnchangedSaveClosesAndRebuilds) {
    DetailedTranscriptionViewModel& shown = openPage({u"First words."_s, u"Second words."_s, u"Third words."_s});
    shown.setPlaybackFlags(true, false);
    // Drops what setting the flags may have recorded, so that the comparison below sees only the
    // calls made by opening the editor.
    playbackRecord->clear();

    shown.requestParagraphEdit(1);
    EXPECT_EQ(shown.editingParagraphId(), 1);
    EXPECT_EQ(shown.editBuffer(), u"Second words."_s);
    // The editor remembers the whole text its range was counted in, not just the paragraph. That
    // is what lets a later Save notice that the note was replaced.
    EXPECT_EQ(editor(shown).editingParagraphRangeText(), note->text());
    EXPECT_TRUE(registered());
    EXPECT_EQ(*playbackRecord, (QStringList{u"pause"_s, u"stopTimer"_s})) << "the text stops moving under the editor";
    EXPECT_TRUE(shown.isAudioPaused());
    EXPECT_FALSE(shown.handleKey(Qt::Key_Space, 0)) << "the space bar types into the editor";

    // Read before the Save, because the new generation is set during the call itself. The
    // paragraphs then stay stale until the queued turns have run, which is why the two staleness
    // checks stand on either side of settleTurns().
    const QUuid generation = list(shown).paragraphRebuildGeneration();
    shown.saveParagraphEdit();
    EXPECT_EQ(shown.editingParagraphId(), -1);
    EXPECT_TRUE(shown.editBuffer().isEmpty());
    EXPECT_FALSE(registered());
    EXPECT_TRUE(list(shown).paragraphsStale());
    EXPECT_NE(list(shown).paragraphRebuildGeneration(), generation) << "a save rebuilds the paragraphs";
    settleTurns();
    EXPECT_FALSE(list(shown).paragraphsStale());
    EXPECT_EQ(shownTexts(shown), (QStringList{u"First words."_s, u"Second words."_s, u"Third words."_s}));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(DetailParagraphEditorTest, anEditLandsByCharactersAfterEmojiAndCombiningMarks) {
    struct Case {
        const char* name;
        QStringList paragraphs;
        int edited;
        QString typed;
    };
    // Each text before the edited paragraph has more UTF-16 units than characters. "Hi 👋🏽 all." is
    // 12 units but 9 characters, so after the blank line the second paragraph starts at unit 14
    // and at character 11. An offset counted one way and used the other would cut the note in the
    // wrong place.
    const Case cases[] = {
        {"after an emoji with a skin tone", {u"Hi 👋🏽 all."_s, u"Plain words."_s}, 1, u"New words."_s},
        {"after a flag and a family", {u"🇩🇪 👨‍👩‍👧 go."_s, u"Plain words."_s}, 1, u"New words."_s},
        {"after a combining mark", {u"Cafe\u0301 noir."_s, u"Plain words."_s}, 1, u"New words."_s},
        {"a paragraph with them", {u"Start."_s, u"Cafe\u0301 👋🏽 end."_s, u"Last."_s}, 1, u"Café 👋 fin."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailedTranscriptionViewModel& shown = openPage(c.paragraphs);
        shown.requestParagraphEdit(c.edited);
        ASSERT_EQ(shown.editBuffer(), c.paragraphs.at(c.edited));
        shown.setEditBuffer(c.typed);
        shown.saveParagraphEdit();
        // Only the edited entry changes, so comparing the joined text also proves that the
        // neighbours and the blank lines between them were left untouched.
        QStringList expected = c.paragraphs;
        expected[c.edited] = c.typed;
        EXPECT_EQ(note->text(), expected.join(u"\n\n"_s));
        EXPECT_EQ(shownTexts(shown).at(c.edited), c.typed) << "the new text shows at once";
        // Between the Save and the rebuild the paragraph shows its new words without timed
        // segments. They can only come back once the rebuild has read the changed lines.
        EXPECT_FALSE(shown.transcriptParagraphs().at(c.edited).hasSegments());
        settleTurns();
        EXPECT_EQ(shownTexts(shown), expected);
        EXPECT_TRUE(note->timestampedText()->contains(c.typed)) << "the timed lines follow the edit";
    }
}

// A re-transcription replaces the note's text under an open editor: every
// way the editor can end decides by what the draft still says.
TEST_F(DetailParagraphEditorTest, aReplacedTextRefusesTheSaveAndKeepsOrHandsOnTheDraft) {
    const QString notSaved = DetailPageTexts::kEditNotSavedTitle.text();
    const QString copiedToast = DetailPageTexts::kEditUnsavedCopiedToClipboard.text();
    struct Case {
        const char* name;
        QString draft;
        // save, leave (the page goes), flush (quitting).
        EditCommitOccasion occasion;
        bool editorStays;
        // The alert's buttons; none when no alert.
        QStringList alertButtons;
        QString clipboard;
        bool toast;
        QString outcomeLine;
    };
    // The draft is weighed against the paragraph as it was opened, with blanks at the ends
    // ignored: "  Second words.\n" counts as unchanged and simply closes. A draft of blanks alone
    // is a change, but holds nothing worth copying, so its alert has only OK.
    const Case cases[] = {
        {"Save with a changed draft", u"My new words."_s, EditCommitOccasion::save, true, {u"OK"_s, u"Copy"_s}, {},
         false, u"keepDraftAndExplain(offersCopy: true)"_s},
        {"Save with only blanks added", u"  Second words.\n"_s, EditCommitOccasion::save, false, {}, {}, false,
         u"closeEditor"_s},
        {"Save with a blank draft", u" \n"_s, EditCommitOccasion::save, true, {u"OK"_s}, {}, false,
         u"keepDraftAndExplain(offersCopy: false)"_s},
        {"leaving with a changed draft", u"My new words."_s, EditCommitOccasion::leave, false, {},
         u"My new words."_s, true, u"copyToClipboardAndClose(tellsUser: true)"_s},
        {"leaving with the draft unchanged", u"Second words."_s, EditCommitOccasion::leave, false, {}, {}, false,
         u"closeEditor"_s},
        {"quitting with a changed draft", u"My new words."_s, EditCommitOccasion::flush, false, {},
         u"My new words."_s, false, u"copyToClipboardAndClose(tellsUser: false)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        toasts.clear();
        log.clear();
        // A known value on the clipboard tells "left alone" from "overwritten with nothing": an
        // empty `clipboard` in a case means that "before" must still be there.
        harness.pasteboard.setString(u"before"_s);
        DetailedTranscriptionViewModel& shown = openPage({u"First words."_s, u"Second words."_s});
        shown.requestParagraphEdit(1);
        shown.setEditBuffer(c.draft);
        // This must come after the editor has opened, so that its range belongs to the old text.
        // Replaced earlier, the note would make the request rebuild the page and open no editor.
        replaceNoteText(u"A new transcript."_s);

        if (c.occasion == EditCommitOccasion::save)
            shown.saveParagraphEdit();
        else if (c.occasion == EditCommitOccasion::leave)
            shown.disappeared();
        else
            InFlightEditFlusher::shared().flushAll();
        settleTurns();

        EXPECT_EQ(note->text(), u"A new transcript."_s) << "nothing is written into the new text";
        EXPECT_EQ(shown.editingParagraphId() == 1, c.editorStays);
        EXPECT_EQ(registered(), c.editorStays);
        if (c.editorStays) {
            EXPECT_EQ(shown.editBuffer(), c.draft);
        }
        // An ASSERT, since the checks below read the last dialog and there must be one to read.
        ASSERT_EQ(dialogs.count(), c.alertButtons.isEmpty() ? 0 : 1);
        if (!c.alertButtons.isEmpty()) {
            EXPECT_EQ(dialogs.last().title, notSaved);
            EXPECT_EQ(dialogs.last().buttons, c.alertButtons);
        }
        EXPECT_EQ(harness.pasteboard.string(), c.clipboard.isEmpty() ? u"before"_s : c.clipboard);
        EXPECT_EQ(toasts.size(), c.toast ? 1 : 0);
        if (c.toast) {
            EXPECT_EQ(toasts.first().text, copiedToast);
            EXPECT_EQ(toasts.first().seconds, 4.0);
        }
        EXPECT_TRUE(log.lines().contains(u"DetailedTranscriptionView: paragraph edit not saved — its range does not "
                                         u"belong to the current text"_s));
        EXPECT_TRUE(log.lines().contains(
            u"[EditDraft] note text replaced while the editor was open; save refused → "_s + c.outcomeLine));
        // Only the two refused Saves with a real change get here. Cancelling gives up the draft
        // and its registry entry, so the next case starts with no editor open.
        if (c.editorStays) {
            shown.saveParagraphEdit();
            EXPECT_EQ(shown.editingParagraphId(), 1) << "every later Save is refused again";
            shown.cancelParagraphEdit();
            EXPECT_EQ(shown.editingParagraphId(), -1);
            EXPECT_FALSE(registered());
        }
        // Lets the alert of the second refusal arrive now, before the next case clears the
        // dialogs; later it would be counted there.
        settleTurns();
    }
}

TEST_F(DetailParagraphEditorTest, aTextEqualOnlyAfterNormalisationCountsAsReplaced) {
    DetailedTranscriptionViewModel& shown = openPage({u"Caf\u00e9 one."_s, u"Two."_s});
    shown.requestParagraphEdit(1);
    shown.setEditBuffer(u"Changed."_s);
    replaceNoteText(u"Cafe\u0301 one.\n\nTwo."_s);
    // Guards the test's own data: the two spellings must be equal once composed, or the refusal
    // would prove nothing. The note goes from one unit for é to two, so "Two." moves from unit 11
    // to unit 12 while its character offset stays 11. Only an exact comparison of the texts
    // notices the change.
    ASSERT_EQ(note->text().normalized(QString::NormalizationForm_C), u"Caf\u00e9 one.\n\nTwo."_s);
    shown.saveParagraphEdit();
    settleTurns();
    EXPECT_EQ(note->text(), u"Cafe\u0301 one.\n\nTwo."_s);
    EXPECT_EQ(shown.editingParagraphId(), 1);
    EXPECT_EQ(dialogs.count(), 1);
    shown.cancelParagraphEdit();
}

// In edit mode a tap on B while A is open saves A first; B opens with the
// paragraphs that the save rebuilt, or not at all when A was refused.
TEST_F(DetailParagraphEditorTest, askingForBWhileAIsOpenSavesAFirst) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "A refused" : "A stored");
        dialogs.clear();
        DetailedTranscriptionViewModel& shown = openPage({u"Alpha words."_s, u"Beta words."_s, u"Gamma."_s});
        // Edit mode matters here: a request that has to wait for a rebuild is kept only in this
        // mode, and B's request waits for the one that A's Save starts.
        shown.toggleBulkEditMode();
        shown.requestParagraphEdit(0);
        shown.setEditBuffer(u"Alpha changed."_s);
        if (refused)
            replaceNoteText(u"Another text."_s);

        shown.requestParagraphEdit(1);
        // Checked before any queued turn runs. A's Save has been answered at once by the fake
        // index, but the paragraphs are still the old ones, so B is only noted as pending.
        if (!refused) {
            EXPECT_EQ(shownTexts(shown).at(0), u"Alpha changed."_s) << "A's text shows at once";
            EXPECT_EQ(shown.editingParagraphId(), -1) << "B waits for the rebuilt paragraphs";
            EXPECT_EQ(list(shown).pendingEditParagraphId(), 1);
        }
        settleTurns();
        if (refused) {
            EXPECT_EQ(shown.editingParagraphId(), 0) << "A keeps the draft";
            EXPECT_EQ(shown.editBuffer(), u"Alpha changed."_s);
            EXPECT_EQ(list(shown).pendingEditParagraphId(), std::nullopt);
            EXPECT_EQ(dialogs.count(), 1);
            shown.cancelParagraphEdit();
        } else {
            EXPECT_EQ(note->text(), u"Alpha changed.\n\nBeta words.\n\nGamma."_s);
            EXPECT_EQ(shown.editingParagraphId(), 1);
            EXPECT_EQ(shown.editBuffer(), u"Beta words."_s);
            EXPECT_EQ(dialogs.count(), 0);
            // B is open with its text unchanged, so leaving edit mode saves and closes it without
            // an alert.
            shown.toggleBulkEditMode();
            EXPECT_EQ(shown.editingParagraphId(), -1) << "leaving edit mode saves the open editor";
        }
        settleTurns();
    }
}

// A Save awaits the index: the note holds the edit at once, the editor
// stays until the answer and takes no second commit meanwhile (a quit's
// flush leaves the edit to the quit's own save); a failed answer puts the
// note back and keeps the draft with its alert, a stored one closes and
// rebuilds.
TEST_F(DetailParagraphEditorTest, aSaveClosesTheEditorOrAlertsOnlyOnceTheIndexAnswers) {
    // With no ready answer, each background save waits until completeBackgroundSave() is called,
    // which lets the test look at the time in between.
    harness.messageIndex.backgroundSaveResult.reset();
    DetailedTranscriptionViewModel& shown = openPage({u"One."_s, u"Two."_s});
    shown.requestParagraphEdit(1);
    shown.setEditBuffer(u"Two, edited."_s);
    // Making the note and its page may already have saved in the blocking way, so the count is
    // compared with this one and not with zero.
    const std::size_t blockingSaves = harness.messageIndex.blockingSaves.size();

    shown.saveParagraphEdit();
    EXPECT_EQ(note->text(), u"One.\n\nTwo, edited."_s);
    EXPECT_EQ(shown.editingParagraphId(), 1) << "open until the index answers";
    // Both calls come while the first save is still waiting. A second save of the same edit, or a
    // flush that closed the editor, would show in the counts below.
    shown.saveParagraphEdit();
    InFlightEditFlusher::shared().flushAll();
    settleTurns();
    EXPECT_EQ(harness.messageIndex.waitingBackgroundSaves(), 1) << "no second save of the same edit";
    EXPECT_EQ(harness.messageIndex.blockingSaves.size(), blockingSaves);
    EXPECT_EQ(dialogs.count(), 0);

    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
    settleTurns();
    // The failed answer takes the edit out of the note but not out of the editor: the note reads
    // "Two." again while the buffer keeps "Two, edited.", ready for another Save.
    EXPECT_EQ(note->text(), u"One.\n\nTwo."_s);
    EXPECT_EQ(shown.editingParagraphId(), 1);
    EXPECT_EQ(shown.editBuffer(), u"Two, edited."_s);
    EXPECT_EQ(dialogs.count(), 1);

    shown.saveParagraphEdit();
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(true));
    // Checked before the queued turns run: a stored answer closes the editor straight away, and
    // only the paragraphs need the later rebuild.
    EXPECT_EQ(shown.editingParagraphId(), -1);
    settleTurns();
    EXPECT_EQ(shownTexts(shown), (QStringList{u"One."_s, u"Two, edited."_s}));
    EXPECT_EQ(note->text(), u"One.\n\nTwo, edited."_s);
    // Still the one alert from the failed save, as the dialogs were not cleared in between.
    EXPECT_EQ(dialogs.count(), 1);
}

// B asked for while A's save is awaited opens once A is stored, never over
// A's open editor, and not at all when A was not stored; a page gone
// before its save answers still has a failed edit taken back.
TEST_F(DetailParagraphEditorTest, askingForBWhileAsSaveIsAwaitedOpensBOnlyOnceAIsStored) {
    harness.messageIndex.backgroundSaveResult.reset();
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "A stored" : "A not stored");
        dialogs.clear();
        DetailedTranscriptionViewModel& shown = openPage({u"Alpha words."_s, u"Beta words."_s, u"Gamma."_s});
        shown.toggleBulkEditMode();
        shown.requestParagraphEdit(0);
        shown.setEditBuffer(u"Alpha changed."_s);

        shown.requestParagraphEdit(1);
        EXPECT_EQ(shown.editingParagraphId(), 0) << "A stays open while its save is awaited";
        EXPECT_EQ(shown.editBuffer(), u"Alpha changed."_s);
        // The request is held over the wait. The answer decides it: stored, B opens after the
        // rebuild; not stored, it is dropped and A keeps its draft.
        EXPECT_EQ(list(shown).pendingEditParagraphId(), 1);

        ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(stored));
        settleTurns();
        EXPECT_EQ(shown.editingParagraphId(), stored ? 1 : 0);
        EXPECT_EQ(shown.editBuffer(), stored ? u"Beta words."_s : u"Alpha changed."_s);
        EXPECT_EQ(list(shown).pendingEditParagraphId(), std::nullopt);
        EXPECT_EQ(dialogs.count(), stored ? 0 : 1);
        // An editor is open at the end of either case, B's or A's, and has to be closed before the
        // next page opens.
        shown.cancelParagraphEdit();
    }

    DetailedTranscriptionViewModel& shown = openPage({u"Alpha words."_s, u"Beta words."_s});
    shown.requestParagraphEdit(0);
    shown.setEditBuffer(u"Alpha changed."_s);
    shown.saveParagraphEdit();
    // This destroys the page while its save is waiting, and `shown` must not be used from here on.
    // The note lives on through the fixture's own pointer, so the answer can still put the old
    // text back.
    pages.clear();
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
    settleTurns();
    EXPECT_EQ(note->text(), u"Alpha words.\n\nBeta words."_s);
    EXPECT_FALSE(registered());
}

TEST_F(DetailParagraphEditorTest, aRequestWhileTheParagraphsRebuildWaitsOnlyInEditMode) {
    for (const bool editMode : {false, true}) {
        SCOPED_TRACE(editMode ? "edit mode" : "not in edit mode");
        dialogs.clear();
        log.clear();
        DetailedTranscriptionViewModel& shown = openPage({u"One."_s, u"Two."_s});
        if (editMode)
            shown.toggleBulkEditMode();
        // Marks the paragraphs as out of date and starts a rebuild without running any turn, so
        // the request below comes in the middle of it.
        list(shown).setParagraphsStale(true);
        list(shown).rebuildParagraphs(false);
        shown.requestParagraphEdit(1);
        EXPECT_EQ(shown.editingParagraphId(), -1);
        EXPECT_TRUE(log.lines().contains(u"DetailedTranscriptionView: edit deferred — paragraphs rebuilding"_s));
        settleTurns();
        EXPECT_EQ(shown.editingParagraphId(), editMode ? 1 : -1);
        // Empty in both modes, for different reasons: in edit mode the request was used up when
        // the editor opened, outside it the request was never kept.
        EXPECT_EQ(list(shown).pendingEditParagraphId(), std::nullopt);
        EXPECT_EQ(dialogs.count(), 0);
        shown.cancelParagraphEdit();
    }
}

// Ranges of an older text are never used: the page rebuilds and opens no
// editor; a paragraph without a range waits for fresh paragraphs.
TEST_F(DetailParagraphEditorTest, aParagraphWithoutAUsableRangeRebuildsThePage) {
    DetailedTranscriptionViewModel& shown = openPage({u"One."_s, u"Two."_s});
    shown.toggleBulkEditMode();
    // Only the note changes here. The list still has the ranges counted in "One.\n\nTwo.", and the
    // request must notice that before it uses them.
    replaceNoteText(u"One.\n\nTwo, changed."_s);
    shown.requestParagraphEdit(1);
    EXPECT_EQ(shown.editingParagraphId(), -1);
    EXPECT_TRUE(log.lines().contains(
        u"DetailedTranscriptionView: paragraph ranges belong to an older text — not used"_s));
    EXPECT_TRUE(log.lines().contains(u"DetailedTranscriptionView: note text changed since the paragraphs were built "
                                     u"— page refreshed, no editor opened"_s));
    EXPECT_EQ(list(shown).pendingEditParagraphId(), std::nullopt);
    settleTurns();
    EXPECT_EQ(list(shown).paragraphRangesText(), note->text()) << "the page was rebuilt on the new text";
    EXPECT_EQ(shown.editingParagraphId(), -1);

    // A line the text no longer holds leaves its paragraph without a range.
    note->setTimestampedText(lineAt(0, u"One."_s) + u'\n' + lineAt(1, u"Nowhere to be found"_s));
    list(shown).rebuildParagraphs(false);
    settleTurns();
    // The rest of the test depends on this: with a range, the request would open an editor instead
    // of asking for a rebuild.
    ASSERT_FALSE(shown.transcriptParagraphs().constLast().rangeInMessageText);
    log.clear();
    shown.requestParagraphEdit(shown.transcriptParagraphs().constLast().id);
    EXPECT_TRUE(log.lines().contains(u"DetailedTranscriptionView: rebuilding missing paragraph edit range"_s));
    EXPECT_TRUE(list(shown).paragraphsStale());
    settleTurns();
    EXPECT_EQ(shown.editingParagraphId(), -1) << "the rebuilt paragraph still has no range";
    // The request gets one rebuild. When that brings no range either, it ends in an alert; asking
    // again would rebuild without end, since the line is still not in the text.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, DetailPageTexts::kError.text());
    EXPECT_EQ(dialogs.last().message, DetailPageTexts::kParagraphEditRangeUnavailable.text());
}

TEST_F(DetailParagraphEditorTest, aWaitingEditorForALateParagraphOpensAfterTheSecondStage) {
    QStringList paragraphs;
    // Five paragraphs more than the first stage loads. Id 53 has to be one of those five, which
    // holds only while kFirstStageSegments is between 49 and 53; if it changes beyond that, the id
    // waited for has to change too.
    for (int i = 0; i < DetailParagraphList::kFirstStageSegments + 5; ++i)
        paragraphs << u"Words %1."_s.arg(i);
    for (const int waitedFor : {53, 999}) {
        SCOPED_TRACE(waitedFor);
        dialogs.clear();
        note = notes.addNote(MessageSourceType::recorded, paragraphs.join(u"\n\n"_s));
        QStringList lines;
        // Minutes and seconds are split here because the count follows a constant and lineAt()
        // stops at 59: an index of 61 gives 00:01:01.
        for (int i = 0; i < paragraphs.size(); ++i)
            lines << u"[00:%1:%2.000 --> 00:%1:%2.900] %3"_s.arg(i / 60, 2, 10, QChar(u'0'))
                         .arg(i % 60, 2, 10, QChar(u'0'))
                         .arg(paragraphs.at(i));
        note->setTimestampedText(lines.join(u'\n'));
        DetailedTranscriptionViewModel& shown = page(note);
        shown.toggleBulkEditMode();
        list(shown).setParagraphsStale(true);
        // Set before the rebuild starts, as if the editor had been asked for earlier. The page has
        // not appeared, so the test alone decides when each stage runs.
        list(shown).setPendingEditParagraphId(waitedFor);
        list(shown).rebuildParagraphs(false);
        // One round only, not settleTurns(): it delivers the first stage and leaves the second,
        // posted meanwhile, in the queue. More rounds would finish both and hide the state checked
        // next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        ASSERT_EQ(shown.transcriptParagraphs().size(), DetailParagraphList::kFirstStageSegments);
        EXPECT_EQ(list(shown).pendingEditParagraphId(), waitedFor) << "the second stage is still to come";
        EXPECT_EQ(dialogs.count(), 0);
        settleTurns();
        ASSERT_EQ(shown.transcriptParagraphs().size(), paragraphs.size());
        EXPECT_EQ(shown.editingParagraphId(), waitedFor == 53 ? 53 : -1);
        EXPECT_EQ(dialogs.count(), waitedFor == 53 ? 0 : 1) << "a paragraph never found is told once";
        shown.cancelParagraphEdit();
    }
}

TEST_F(DetailParagraphEditorTest, theSpeakerViewsSentenceEditsAreStoredFlatAndRefusedWhenOutOfRange) {
    DetailedTranscriptionViewModel& shown = openPage({u"Hello there."_s, u"We meet at noon."_s});
    DetailParagraphEditor& edits = editor(shown);
    // A copy from before any edit; the offsets taken from it are valid only until the first edit
    // that is stored.
    const QString timed = *note->timestampedText();
    // "there" in the text and in its timed line.
    const CharacterRange inText{6, 11};
    // The search counts UTF-16 units while the range counts characters. The two agree here because
    // the lines are plain ASCII; with an emoji before the word they would not.
    const qsizetype at = timed.indexOf(u"there"_s);
    const CharacterRange inLines{at, at + 5};

    log.clear();
    // Three kinds of bad range: an end past the text, a negative start, and an end before its
    // start. The second is wrong only in the timed lines, so both ranges must be checked before
    // anything is written.
    EXPECT_FALSE(edits.saveSpeakerSentenceEdit({6, 400}, inLines, u"x"_s));
    EXPECT_FALSE(edits.saveSpeakerSentenceEdit(inText, {-1, 3}, u"x"_s));
    EXPECT_FALSE(edits.saveSpeakerSentenceEdit({8, 6}, inLines, u"x"_s));
    EXPECT_EQ(log.lines().count(u"[SpeakerEdit] Refused invalid ranges for message "_s + StoredJson::uuidText(note->id())),
              3);
    EXPECT_EQ(note->text(), u"Hello there.\n\nWe meet at noon."_s);

    // Two line breaks become two spaces. Kept as they are, they would form a blank line and split
    // the paragraph in two.
    EXPECT_TRUE(edits.saveSpeakerSentenceEdit(inText, inLines, u"dear\n\nfriends"_s));
    EXPECT_EQ(note->text(), u"Hello dear  friends.\n\nWe meet at noon."_s) << "each line break is one space";
    EXPECT_TRUE(note->timestampedText()->contains(u"Hello dear  friends."_s));
    settleTurns();
    EXPECT_EQ(shownTexts(shown).at(0), u"Hello dear  friends."_s);
    EXPECT_EQ(dialogs.count(), 0);

    // The range in the text is still a valid one, covering "dear ", so the refusal comes from the
    // missing lines alone. It is silent, unlike that of a bad range.
    note->setTimestampedText(std::nullopt);
    log.clear();
    EXPECT_FALSE(edits.saveSpeakerSentenceEdit(inText, inLines, u"x"_s)) << "no timed lines, nothing to splice";
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(DetailParagraphEditorTest, theSpeakerViewOpensItsEditorOnlyOnceAParagraphEditorIsSaved) {
    DetailedTranscriptionViewModel& shown = openPage({u"One."_s, u"Two."_s});
    DetailParagraphEditor& edits = editor(shown);
    shown.setPlaybackFlags(true, false);
    // With no paragraph editor open there is nothing to save: the answer is yes, and playback is
    // paused as it is for a paragraph.
    EXPECT_TRUE(edits.prepareSpeakerSentenceEdit());
    EXPECT_TRUE(shown.isAudioPaused());

    shown.requestParagraphEdit(0);
    shown.setEditBuffer(u"One, edited."_s);
    EXPECT_TRUE(edits.prepareSpeakerSentenceEdit()) << "the open paragraph is saved first";
    EXPECT_EQ(note->text(), u"One, edited.\n\nTwo."_s);
    settleTurns();

    shown.requestParagraphEdit(1);
    shown.setEditBuffer(u"Kept."_s);
    replaceNoteText(u"Replaced."_s);
    // The answer tells the speaker view whether it may open. A yes here would put a second editor
    // over a draft that is not stored.
    EXPECT_FALSE(edits.prepareSpeakerSentenceEdit()) << "a kept draft keeps the paragraph editor open";
    EXPECT_EQ(shown.editingParagraphId(), 1);
    shown.cancelParagraphEdit();
    settleTurns();
}

// The library does not store the edit (a meeting whose manifest refuses
// it, a full disk): Save keeps the draft in the editor with an alert;
// leaving the page or quitting hands it to the clipboard and closes.
TEST_F(DetailParagraphEditorTest, anEditTheLibraryDoesNotStoreIsNeverDroppedWithTheEditor) {
    harness.meetingManifests.outcome = MeetingManifestEdits::Outcome::refused;
    const QString copiedToast = DetailPageTexts::kEditUnsavedCopiedToClipboard.text();
    for (const EditCommitOccasion occasion : {EditCommitOccasion::leave, EditCommitOccasion::flush}) {
        dialogs.clear();
        toasts.clear();
        harness.pasteboard.setString(u"before"_s);
        // The note has to be a meeting for the refusing manifest to come into play. Its text is
        // not replaced, so this failure comes from storing and carries the general error title,
        // not the "not saved" one.
        DetailedTranscriptionViewModel& shown =
            openPage({u"Hello there."_s, u"We meet at noon."_s}, MessageSourceType::meeting);
        shown.requestParagraphEdit(1);
        shown.setEditBuffer(u"We meet at one."_s);
        shown.saveParagraphEdit();
        settleTurns();
        EXPECT_EQ(shown.editingParagraphId(), 1);
        EXPECT_EQ(shown.editBuffer(), u"We meet at one."_s);
        EXPECT_TRUE(registered());
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, DetailPageTexts::kError.text());

        if (occasion == EditCommitOccasion::leave)
            shown.disappeared();
        else
            InFlightEditFlusher::shared().flushAll();
        settleTurns();
        EXPECT_EQ(note->text(), u"Hello there.\n\nWe meet at noon."_s);
        EXPECT_EQ(shown.editingParagraphId(), -1);
        EXPECT_FALSE(registered());
        EXPECT_EQ(harness.pasteboard.string(), u"We meet at one."_s);
        // Only leaving the page tells the user with a toast. The flush copies the draft without
        // one, though the clipboard ends up the same.
        EXPECT_EQ(toasts.size(), occasion == EditCommitOccasion::leave ? 1 : 0);
        if (!toasts.isEmpty()) {
            EXPECT_EQ(toasts.first().text, copiedToast);
        }
        EXPECT_EQ(dialogs.count(), 1) << "no second alert once the page has gone";
    }
}

// A forced exit finds the open paragraph's new words in the registry, as
// long as the editor is open: typed back, saved, or gone with its page,
// the editor leaves nothing there.
TEST_F(DetailParagraphEditorTest, theRegistryKeepsTheOpenParagraphsNewWordsForAForcedExit) {
    // Asks the registry anew at each use, so every check sees the drafts of that moment.
    const auto drafts = [] { return InFlightEditFlusher::shared().drafts(); };
    DetailedTranscriptionViewModel& shown = openPage({u"One."_s, u"Two words."_s});
    shown.requestParagraphEdit(1);
    EXPECT_TRUE(drafts().isEmpty());
    shown.setEditBuffer(u"Two\nwörds — 二."_s);
    // The draft is kept exactly as typed, line break and non-ASCII letters included, under the
    // note's id.
    EXPECT_EQ(drafts(), (QList<OpenEditDraft>{{note->id(), OpenEditKind::paragraphEdit, u"Two\nwörds — 二."_s}}));
    // A blank at the end does not count as a change, so going back to the old words withdraws the
    // draft though the buffer is not identical.
    shown.setEditBuffer(u"Two words. "_s);
    EXPECT_TRUE(drafts().isEmpty());
    shown.setEditBuffer(u"Three words."_s);
    shown.saveParagraphEdit();
    EXPECT_TRUE(drafts().isEmpty());
    settleTurns();

    shown.requestParagraphEdit(0);
    shown.setEditBuffer(u"Changed."_s);
    replaceNoteText(u"Replaced."_s);
    shown.saveParagraphEdit();
    EXPECT_EQ(drafts().size(), 1) << "a refused save keeps the editor, and its draft";
    // The page goes without disappeared() being called, so its destruction alone has to take the
    // draft away.
    pages.clear();
    EXPECT_TRUE(drafts().isEmpty());
    settleTurns();
}

TEST_F(DetailParagraphEditorTest, theRegistryEntryNeverOutlivesThePage) {
    DetailedTranscriptionViewModel& shown = openPage({u"One."_s});
    shown.requestParagraphEdit(0);
    shown.setEditBuffer(u"Changed."_s);
    replaceNoteText(u"Replaced."_s);
    shown.saveParagraphEdit();
    ASSERT_TRUE(registered()) << "a kept draft stays registered";
    pages.clear();
    EXPECT_FALSE(registered());
    // Run after the page is gone: an entry that had stayed behind would now be called for an
    // editor that no longer exists.
    InFlightEditFlusher::shared().flushAll();
    settleTurns();
}
