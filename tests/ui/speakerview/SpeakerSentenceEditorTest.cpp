// The speaker view's sentence editor and its moves on the view model, over
// a scripted alignment and a host that saves into the note: where a piece
// lies in the note's texts, when its editor opens, how a save ends (stored,
// refused because the note changed, not stored as the view goes), and the
// moves of blocks and sentences with their undo records.
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerSentenceRanges.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include "core/InFlightEditFlusher.h"
#include "core/StoredJson.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/speakerview/SpeakerEditUndo.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The move host's answer, as an awaited save gives it.
QCoro::Task<bool> answered(bool saved) {
    co_return saved;
}

DiarizationManagerAlignedSegment editPiece(qint64 id, const QString& speaker, const QString& text,
                                           const QString& key = QString()) {
    return {id, speaker, speaker, key.isEmpty() ? u"aligned:%1"_s.arg(id) : key, text, id * 2.0, id * 2.0 + 2};
}

struct SentenceEditFixture : testing::Test {
    // A refused save's alert comes a turn later, to this test's dialogs.
    ~SentenceEditFixture() override {
        runTurn();
        view.reset();
        InFlightEditFlusher::shared().remove(QString::fromUtf16(SpeakerSentenceEditor::kFlushKey));
    }

    // The pieces' texts one per timed line; the note's text as given, else
    // the same words joined.
    void makeNote(const QList<DiarizationManagerAlignedSegment>& pieces, const QString& text = QString(),
                  MessageSourceType type = MessageSourceType::recorded) {
        alignment.blocksOtherwise = pieces;
        note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, type,
                                         std::nullopt);
        QStringList lines;
        QStringList words;
        QList<SpeakerTurn> turns;
        for (const DiarizationManagerAlignedSegment& piece : pieces) {
            lines.append(u"[00:00:%1.000 --> 00:00:%2.000]  "_s.arg(int(piece.startTime), 2, 10, QChar(u'0'))
                             .arg(int(piece.endTime), 2, 10, QChar(u'0')) +
                         piece.text);
            words.append(piece.text);
            turns.append({QUuid::createUuid(), *piece.speakerId, piece.startTime, piece.endTime});
        }
        note->setTimestampedText(lines.join(u'\n'));
        note->setText(text.isNull() ? words.join(u' ') : text);
        note->setSpeakerTurns(turns);
    }

    SpeakerTranscriptViewModel& show() {
        view = std::make_unique<SpeakerTranscriptViewModel>(SpeakerTranscriptViewModel::Services{alignment}, note);
        tester = std::make_unique<QAbstractItemModelTester>(view.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        editor().setHost({[this] { return beginAllowed; },
                          [this](CharacterRange textRange, CharacterRange timedRange, const QString& text) {
                              edits.append(text);
                              if (!editSaves)
                                  return false;
                              note->setText(replacingTextRange(textRange, note->text(), text));
                              note->setTimestampedText(
                                  replacingTextRange(timedRange, *note->timestampedText(), text));
                              if (afterSave)
                                  afterSave();
                              return true;
                          },
                          ReplacedTextDraft::RefusedSaveServices{
                              dialogs, &pasteboard, &announcer,
                              [this](const QString& text, double seconds) { toasts.append({text, seconds}); }}});
        moves().setHost({[this](const QList<DiarizationManagerAlignedSegment>& pieces, const QString& target) {
                             relabels.append({pieces, target});
                             if (relabelSaves)
                                 relabel(pieces, target);
                             return answered(relabelSaves);
                         },
                         [this](const SpeakerEditUndo& undo) { undos.append(undo); }});
        view->setEditingEnabled(true);
        view->appeared();
        runTurn();
        return *view;
    }

    // What the manager would store: the keys' pieces now speak as the target.
    void relabel(const QList<DiarizationManagerAlignedSegment>& pieces, const QString& target) {
        QList<SpeakerLabelOverride> overrides = note->speakerLabelOverrides().value_or(QList<SpeakerLabelOverride>());
        bool changed = false;
        for (const DiarizationManagerAlignedSegment& piece : pieces) {
            if (piece.originalSpeakerId == target || piece.speakerId == target)
                continue;
            overrides.append({piece.projectionKey, target});
            changed = true;
            for (DiarizationManagerAlignedSegment& shown : alignment.blocksOtherwise) {
                if (shown.projectionKey == piece.projectionKey)
                    shown.speakerId = target;
            }
        }
        if (changed)
            note->setSpeakerLabelOverrides(overrides);
    }

    SpeakerSentenceEditor& editor() { return *view->sentenceEditor(); }
    SpeakerMoves& moves() { return *view->speakerMoves(); }
    static void runTurn() { QCoreApplication::sendPostedEvents(); }
    QString noteId() const { return StoredJson::uuidText(note->id()); }
    QStringList tagged(const QString& prefix) const {
        QStringList lines = log.lines();
        lines.removeIf([&prefix](const QString& line) { return !line.startsWith(prefix); });
        return lines;
    }
    QStringList moveSpeakers(const QVariantList& items) const {
        QStringList shown;
        for (const QVariant& item : items) {
            const QVariantMap entry = item.toMap();
            shown.append(entry.value(u"title"_s).toString() + (entry.value(u"isChecked"_s).toBool() ? u" ✓"_s : u""_s));
        }
        return shown;
    }

    FakeSpeakerAlignment alignment;
    FakeDialogService dialogs;
    FakePasteboard pasteboard;
    FakeAnnouncer announcer;
    LogCapture log;
    std::shared_ptr<Message> note;
    std::unique_ptr<SpeakerTranscriptViewModel> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    bool beginAllowed = true;
    bool editSaves = true;
    bool relabelSaves = true;
    std::function<void()> afterSave;
    QStringList edits;
    QList<std::pair<QString, double>> toasts;
    QList<std::pair<QList<DiarizationManagerAlignedSegment>, QString>> relabels;
    QList<SpeakerEditUndo> undos;
};

QList<DiarizationManagerAlignedSegment> threePieces() {
    return {editPiece(0, u"S1"_s, u"One two."_s), editPiece(1, u"S1"_s, u"Two three."_s),
            editPiece(2, u"S2"_s, u"Four five."_s)};
}

} // namespace

// The places of pieces: a punctuation piece that cannot be placed does not
// end the note text's map, a repeated sentence finds its own occurrence in
// the timed lines, and an unplaced word piece ends each map.
TEST(SpeakerSentenceRanges, placesPiecesInOrderAndStopsAtTheFirstLostOne) {
    const QList<DiarizationManagerAlignedSegment> pieces{editPiece(0, u"S1"_s, u"Yes."_s),
                                                         editPiece(1, u"S1"_s, u"—"_s),
                                                         editPiece(2, u"S1"_s, u"Yes."_s),
                                                         editPiece(3, u"S1"_s, u"Gone words."_s),
                                                         editPiece(4, u"S1"_s, u"Yes."_s)};
    const QHash<qint64, CharacterRange> text = buildMessageTextRanges(pieces, u"Yes. Yes. Then yes."_s);
    EXPECT_EQ(text.value(0), (CharacterRange{0, 4}));
    EXPECT_FALSE(text.contains(1));
    EXPECT_EQ(text.value(2), (CharacterRange{5, 9}));
    EXPECT_EQ(text.size(), 2);

    const QString timed = u"[00:00:00.000 --> 00:00:02.000]  Yes.\n[00:00:02.000 --> 00:00:04.000]  Yes."_s;
    const QHash<qint64, CharacterRange> lines =
        buildTimestampedTextRanges({pieces[0], pieces[2], pieces[3], pieces[4]}, timed);
    EXPECT_EQ(lines.value(0), (CharacterRange{33, 37}));
    EXPECT_EQ(lines.value(2), (CharacterRange{71, 75}));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lettersAndDigitsKey(u"Ünter 2, Ab!"_s), u"ünter2ab"_s);
    // Canonically equivalent spellings have one key.
    EXPECT_EQ(lettersAndDigitsKey(u"Cafe\u0301"_s), lettersAndDigitsKey(u"Caf\u00E9"_s));
}

// The editor opens on the note's own words even where case, punctuation or
// spacing differ from the timed lines; otherwise it logs why and stays shut.
TEST_F(SentenceEditFixture, opensOnALooseMatchAndLogsWhyItCannot) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> timedOverride;
        qint64 clicked;
        std::optional<QString> opensWith;
        QString reason;
    };
    const Case cases[] = {
        {"same words", QString(), std::nullopt, 1, u"Two three."_s, {}},
        {"case and punctuation differ", u"One two. two, three! Four five."_s, std::nullopt, 1, u"two, three!"_s, {}},
        {"not in the note text", u"One two. Four five."_s, std::nullopt, 1, std::nullopt,
         u"sentence not located in the note text (sentence 2 of 3; 1 located in the note text)"_s},
        {"not in the timeline", QString(), u"[00:00:00.000 --> 00:00:02.000]  One two."_s, 1, std::nullopt,
         u"sentence not located in the timeline (sentence 2 of 3; 3 located in the note text)"_s},
        {"words differ", u"One two. Two tree. Four five."_s, std::nullopt, 1, std::nullopt,
         u"sentence not located in the note text (sentence 2 of 3; 1 located in the note text)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        makeNote(threePieces(), c.text);
        if (c.timedOverride)
            note->setTimestampedText(*c.timedOverride);
        show();
        view->activateLink(0, u"segment://%1"_s.arg(c.clicked));
        EXPECT_EQ(editor().isOpen(), c.opensWith.has_value());
        if (c.opensWith) {
            EXPECT_EQ(editor().editBuffer(), *c.opensWith);
            EXPECT_EQ(editor().editingOriginalTimelineText(), u"Two three."_s);
            EXPECT_TRUE(InFlightEditFlusher::shared().contains(u"speakerSegmentEdit"_s));
            editor().cancel();
            EXPECT_FALSE(InFlightEditFlusher::shared().contains(u"speakerSegmentEdit"_s));
        } else {
            EXPECT_EQ(tagged(u"[SpeakerEdit]"_s),
                      QStringList{u"[SpeakerEdit] Edit unavailable for message "_s + noteId() + u": "_s + c.reason});
        }
    }
    // An accent spelt otherwise in the note is the same letter.
    makeNote({editPiece(0, u"S1"_s, u"Caf\u00E9 noir."_s)}, u"Cafe\u0301 noir."_s);
    show();
    editor().beginEditing(0);
    EXPECT_TRUE(editor().isOpen());
    editor().cancel();
}

// A piece gone from the rebuilt rows, a host that refuses, and editing off
// open nothing; the block in edit is one row with the pieces around it.
TEST_F(SentenceEditFixture, opensOnlyForAPieceOfTheRebuiltRows) {
    makeNote(threePieces());
    show();
    beginAllowed = false;
    editor().beginEditing(1);
    EXPECT_FALSE(editor().isOpen());
    beginAllowed = true;
    alignment.blocksOtherwise = {editPiece(0, u"S1"_s, u"One two."_s)};
    editor().beginEditing(1);
    EXPECT_FALSE(editor().isOpen());
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Edit unavailable for message "_s + noteId() +
                             u": the clicked sentence is no longer in the rebuilt speaker view"_s));

    alignment.blocksOtherwise = threePieces();
    editor().beginEditing(1);
    ASSERT_TRUE(editor().isOpen());
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_TRUE(view->data(view->index(0), SpeakerTranscriptViewModel::IsEditingBlockRole).toBool());
    EXPECT_EQ(editor().beforeText(), u"One two."_s);
    EXPECT_TRUE(editor().afterText().isEmpty());
    EXPECT_EQ(editor().finishTitle(), u"Save"_s);
    // A second piece waits until this editor closes.
    editor().beginEditing(0);
    EXPECT_EQ(editor().editingSegmentID(), 1);
}

// Save: unchanged closes without the host; a stored edit closes and the rows
// show it; a save the host could not store keeps the editor and its draft.
TEST_F(SentenceEditFixture, savesThroughTheHostAndKeepsADraftItCouldNotStore) {
    makeNote(threePieces());
    show();
    editor().beginEditing(1);
    editor().finish();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_TRUE(edits.isEmpty());

    editor().beginEditing(1);
    editor().setEditBuffer(u"Two and three."_s);
    editSaves = false;
    editor().finish();
    EXPECT_TRUE(editor().isOpen());
    EXPECT_EQ(editor().editBuffer(), u"Two and three."_s);
    EXPECT_TRUE(pasteboard.string().isEmpty());

    editSaves = true;
    editor().finish();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(edits.last(), u"Two and three."_s);
    EXPECT_EQ(note->text(), u"One two. Two and three. Four five."_s);
    EXPECT_TRUE(note->timestampedText()->contains(u"]  Two and three.\n"_s));
    EXPECT_EQ(view->rowCount(), 2);

    // Editing switched off saves the open sentence as a Save would.
    alignment.blocksOtherwise[1].text = u"Two and three."_s;
    editor().beginEditing(2);
    ASSERT_TRUE(editor().isOpen());
    editor().setEditBuffer(u"Four and five."_s);
    view->setEditingEnabled(false);
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(note->text(), u"One two. Two and three. Four and five."_s);
}

// The note changed under the editor: Save refuses with both lines; how the
// draft ends depends on the occasion and on what it holds.
TEST_F(SentenceEditFixture, refusesToSaveIntoAChangedNote) {
    struct Case {
        const char* name;
        EditCommitOccasion occasion;
        QString draft;
        QString outcome;
        bool staysOpen;
        bool copied;
        bool toast;
        bool alert;
    };
    const Case cases[] = {
        {"save, unchanged draft", EditCommitOccasion::save, u" Two three. "_s, u"closeEditor"_s, false, false, false,
         false},
        {"save, changed draft", EditCommitOccasion::save, u"Two and three."_s,
         u"keepDraftAndExplain(offersCopy: true)"_s, true, false, false, true},
        {"save, blank draft", EditCommitOccasion::save, u"  "_s, u"keepDraftAndExplain(offersCopy: false)"_s, true,
         false, false, true},
        {"leave, changed draft", EditCommitOccasion::leave, u"Two and three."_s,
         u"copyToClipboardAndClose(tellsUser: true)"_s, false, true, true, false},
        {"flush, changed draft", EditCommitOccasion::flush, u"Two and three."_s,
         u"copyToClipboardAndClose(tellsUser: false)"_s, false, true, false, false},
        {"flush, blank draft", EditCommitOccasion::flush, u""_s, u"closeEditor"_s, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        toasts.clear();
        pasteboard.clearContents();
        const qsizetype alertsBefore = dialogs.count();
        makeNote(threePieces());
        show();
        editor().beginEditing(1);
        ASSERT_TRUE(editor().isOpen());
        editor().setEditBuffer(c.draft);
        note->setText(u"Re-transcribed words."_s);
        editor().commitEdit(c.occasion);
        runTurn();
        EXPECT_EQ(tagged(u"[SpeakerEdit]"_s),
                  QStringList{u"[SpeakerEdit] Text changed before save; draft not saved for message "_s + noteId()});
        EXPECT_EQ(tagged(u"[EditDraft]"_s),
                  QStringList{u"[EditDraft] note text replaced while the editor was open; save refused → "_s + c.outcome});
        EXPECT_EQ(editor().isOpen(), c.staysOpen);
        EXPECT_EQ(pasteboard.string(), c.copied ? c.draft : QString());
        EXPECT_EQ(toasts.size(), c.toast ? 1 : 0);
        if (c.toast) {
            EXPECT_EQ(toasts.first(),
                      (std::pair<QString, double>{u"Your unsaved edit was copied to the clipboard."_s, 4.0}));
        }
        EXPECT_EQ(dialogs.count() - alertsBefore, c.alert ? 1 : 0);
        EXPECT_TRUE(edits.isEmpty());
        editor().cancel();
    }
}

// A save the host cannot store as the view goes, or as the open edits are
// flushed, ends as a refused one: a changed draft goes to the clipboard
// (with the toast on leaving) instead of vanishing with the editor.
TEST_F(SentenceEditFixture, rescuesADraftTheHostCouldNotStoreAsTheViewGoes) {
    makeNote(threePieces());
    show();
    editSaves = false;
    editor().beginEditing(1);
    editor().setEditBuffer(u"Two and three."_s);
    view->disappeared();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(pasteboard.string(), u"Two and three."_s);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().first, u"Your unsaved edit was copied to the clipboard."_s);
    EXPECT_FALSE(InFlightEditFlusher::shared().contains(u"speakerSegmentEdit"_s));

    view->appeared();
    runTurn();
    pasteboard.clearContents();
    editor().beginEditing(1);
    editor().setEditBuffer(u"Two, three and four."_s);
    InFlightEditFlusher::shared().flushAll();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(pasteboard.string(), u"Two, three and four."_s);
    EXPECT_EQ(toasts.size(), 1);

    // A flush that can store saves the edit.
    editSaves = true;
    editor().beginEditing(1);
    editor().setEditBuffer(u"Two plus three."_s);
    InFlightEditFlusher::shared().flushAll();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(note->text(), u"One two. Two plus three. Four five."_s);
}

// A forced exit finds the open sentence's new words in the registry while
// its editor is open for text, and nothing of a select-only one.
TEST_F(SentenceEditFixture, theRegistryKeepsTheOpenSentencesNewWordsForAForcedExit) {
    const auto drafts = [] { return InFlightEditFlusher::shared().drafts(); };
    makeNote(threePieces());
    show();
    editor().beginEditing(1);
    EXPECT_TRUE(drafts().isEmpty());
    editor().setEditBuffer(u"Two,\nthree — drei."_s);
    EXPECT_EQ(drafts(),
              (QList<OpenEditDraft>{{note->id(), OpenEditKind::speakerSegmentEdit, u"Two,\nthree — drei."_s}}));
    editor().setEditBuffer(u"Two three."_s);
    EXPECT_TRUE(drafts().isEmpty());
    editor().setEditBuffer(u"Two plus three."_s);
    editor().finish();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_TRUE(drafts().isEmpty());

    view->setAllowsTextEditing(false);
    editor().beginEditing(2);
    ASSERT_TRUE(editor().isOpen());
    editor().setEditBuffer(u"Four and five."_s);
    EXPECT_TRUE(drafts().isEmpty());
    editor().finish();
}

// Select-only: the piece shows for a move alone; Done closes, nothing saved.
TEST_F(SentenceEditFixture, selectOnlyOffersDoneAndSavesNothing) {
    makeNote(threePieces(), u"Words that the timeline does not hold."_s);
    show();
    view->setAllowsTextEditing(false);
    editor().beginEditing(2);
    ASSERT_TRUE(editor().isOpen());
    EXPECT_FALSE(editor().isTextEditing());
    EXPECT_EQ(editor().editBuffer(), u"Four five."_s);
    EXPECT_EQ(editor().finishTitle(), u"Done"_s);
    EXPECT_FALSE(InFlightEditFlusher::shared().contains(u"speakerSegmentEdit"_s));
    editor().finish();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_TRUE(edits.isEmpty());
}

// The move menus: candidates in turn order with the holder checked; a piece
// whose key another piece shares moves only with it; merges are offered
// only towards a neighbour of another speaker.
TEST_F(SentenceEditFixture, offersMovesWithCheckmarksAndNeighbourMerges) {
    // The second piece of "line:1" was moved to S2 before.
    DiarizationManagerAlignedSegment moved = editPiece(2, u"S2"_s, u"Four five."_s, u"line:1"_s);
    moved.originalSpeakerId = u"S1"_s;
    makeNote({editPiece(0, u"S1"_s, u"One two."_s), editPiece(1, u"S1"_s, u"Two three."_s, u"line:1"_s), moved,
              editPiece(3, u"S3"_s, u"Six."_s)});
    show();
    note->setSpeakerNames(QMap<QString, QString>{{u"S3"_s, u"<b>Cleo</b>"_s}});
    ASSERT_EQ(view->blocks().size(), 3);
    EXPECT_EQ(moveSpeakers(moves().blockMoveItems(0)), (QStringList{u"Speaker 1 ✓"_s, u"Speaker 2"_s, u"<b>Cleo</b>"_s}));
    // Block 0 holds one of the two pieces of "line:1".
    EXPECT_FALSE(moves().canMoveBlock(0));
    EXPECT_FALSE(moves().canMoveBlock(1));
    EXPECT_TRUE(moves().canMoveBlock(2));
    EXPECT_TRUE(moves().canMoveSegments({view->blocks()[0].segments[1], view->blocks()[1].segments[0]}));
    // Pieces of one key with different diarized speakers cannot be told
    // apart, so they do not move.
    alignment.blocksOtherwise[2].originalSpeakerId = u"S2"_s;
    view->rebuildBlocks();
    EXPECT_FALSE(moves().canMoveSegments({view->blocks()[0].segments[1], view->blocks()[1].segments[0]}));
    EXPECT_EQ(moves().neighbourSpeaker(0, -1), QString());
    EXPECT_EQ(moves().neighbourSpeaker(0, 1), u"S2"_s);
    EXPECT_EQ(moves().neighbourSpeaker(2, 1), QString());
    EXPECT_EQ(neighbourSpeakerID({{0, u"S1"_s, 0, 1, {}}, {1, u"S1"_s, 1, 2, {}}}, 1, -1), std::nullopt);
    EXPECT_EQ(neighbourSpeakerID({{0, std::nullopt, 0, 1, {}}, {1, u"S1"_s, 1, 2, {}}}, 1, -1), std::nullopt);

    view->setEditsBlocked(true);
    EXPECT_FALSE(moves().canMoveBlock(2));
    moves().moveBlock(2, u"S1"_s);
    EXPECT_TRUE(relabels.isEmpty());
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Speaker move not available for message "_s + noteId() +
                             u" (edits blocked or shared key)"_s));
}

// A saved move gives the host exactly one undo record and the rows show the
// piece under its new speaker; a move that changes nothing, or that the host
// could not save, leaves nothing to undo.
TEST_F(SentenceEditFixture, movesThroughTheHostWithOneUndoRecord) {
    makeNote(threePieces());
    show();
    moves().mergeWithNeighbour(1, -1);
    ASSERT_EQ(relabels.size(), 1);
    EXPECT_EQ(relabels.first().second, u"S1"_s);
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(undos.first().kind, (SpeakerEditUndo::Kind{SpeakerEditUndo::Kind::Case::moved, u"Speaker 1"_s}));
    EXPECT_EQ(undos.first().messageID, note->id());
    EXPECT_EQ(undos.first().before.overrides, std::nullopt);
    EXPECT_EQ(view->blocks().size(), 1);

    moves().moveBlock(0, u"S1"_s);
    EXPECT_EQ(relabels.size(), 2);
    EXPECT_EQ(undos.size(), 1);

    relabelSaves = false;
    moves().moveBlock(0, u"S2"_s);
    EXPECT_EQ(undos.size(), 1);
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Could not persist speaker label correction for message "_s + noteId()));
}

// Moving the open sentence saves its text first and moves the pieces found
// again; a key that now covers another number of pieces drops the move, and
// a refused draft keeps the editor and moves nothing.
TEST_F(SentenceEditFixture, movingTheOpenSentenceSavesItsDraftFirst) {
    makeNote(threePieces());
    show();
    editor().beginEditing(1);
    editor().setEditBuffer(u"Two and three."_s);
    afterSave = [this] { alignment.blocksOtherwise[1].text = u"Two and three."_s; };
    EXPECT_EQ(moveSpeakers(moves().sentenceMoveItems()), (QStringList{u"Speaker 1 ✓"_s, u"Speaker 2"_s}));
    moves().moveSentence(u"S2"_s);
    EXPECT_FALSE(editor().isOpen());
    ASSERT_EQ(relabels.size(), 1);
    EXPECT_EQ(relabels.first().first.first().text, u"Two and three."_s);
    EXPECT_EQ(undos.size(), 1);
    EXPECT_EQ(view->blocks().size(), 2);

    editor().beginEditing(0);
    editor().setEditBuffer(u"One, two."_s);
    afterSave = [this] {
        alignment.blocksOtherwise.append(editPiece(3, u"S1"_s, u"Extra."_s, u"aligned:0"_s));
    };
    moves().moveSentence(u"S2"_s);
    EXPECT_EQ(relabels.size(), 1);
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Segments changed while saving the draft; speaker move not applied for message "_s +
                             noteId()));

    afterSave = {};
    makeNote(threePieces());
    show();
    editor().beginEditing(2);
    editor().setEditBuffer(u"Four, five, six."_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:06.000]  Changed."_s);
    moves().moveSentence(u"S1"_s);
    EXPECT_TRUE(editor().isOpen());
    EXPECT_EQ(relabels.size(), 1);
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Draft still open; speaker move not applied for message "_s + noteId()));
    editor().cancel();
}
