/*
 * Runs the rename, move and merge of speakers against a fake note host and a fake alignment, and
 * checks the returned bool, the log, the number of saves and the note. An operation goes through
 * silent guards, then the busy check, then for a move the check of its pieces, and only after
 * these is the note changed and saved. Test cases build a scene of their own, so no note,
 * correction or save count carries over. A snapshot taken beforehand is the measure of an
 * unchanged note, and a hook run during the save shows what the note held at that moment.
 */
#include "speakers/DiarizationManager.h"

#include "DiarizationManagerFixture.h"
#include "core/StoredJson.h"
#include "fakes/speakers/FakeDiarizationNoteHost.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "library/record/MessagePersistenceSnapshot.h"
#include "library/record/MessageRow.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The keys carry the piece's span in milliseconds: the piece at 2-4 s has 2000-4000 in its key.
// Corrections are stored under these texts, so a changed span means a key that no longer matches.
const QString kEditsKeyA = u"aligned2:0-2000:0:0-2000"_s;
const QString kEditsKeyB = u"aligned2:2000-4000:0:2000-4000"_s;
const QString kEditsKeyC = u"aligned2:4000-6000:0:4000-6000"_s;

// The speaker is the one the piece shows now, the original the one diarized; they differ once a
// correction applies to the piece.
DiarizationManagerAlignedSegment editsPiece(qint64 id, const QString& speaker, const QString& original,
                                            const QString& key, double start, double end) {
    DiarizationManagerAlignedSegment piece;
    piece.id = id;
    piece.speakerId = speaker;
    piece.originalSpeakerId = original;
    piece.projectionKey = key;
    piece.text = u"words %1"_s.arg(id);
    piece.startTime = start;
    piece.endTime = end;
    return piece;
}

// The corrections as "key=speaker" texts, so a failure reads plainly; none
// is written as the one text "absent".
QStringList editsOverrides(const std::optional<QList<SpeakerLabelOverride>>& overrides) {
    // An absent list and an empty one stay distinguishable: absent gives one text, empty gives no
    // texts at all.
    if (!overrides)
        return {u"absent"_s};
    QStringList texts;
    for (const SpeakerLabelOverride& entry : *overrides)
        texts.append(entry.segmentKey + u'=' + entry.speakerId);
    return texts;
}

// A listed note with timed lines and turns (so its pieces are asked of the
// alignment), the alignment answering three fixed pieces: A and C spoken
// by S1, B by S2.
struct EditsScene {
    // Members are constructed in the order they are declared, so the runtime has to stand before
    // the parts that are built from it.
    UnavailableSpeakerModelRuntime runtime;
    DiarizationManagerParts parts{runtime, std::nullopt};
    FakeDiarizationNoteHost host;
    FakeSpeakerAlignment alignment;
    std::shared_ptr<Message> note;
    // Gives the busy cases a note other than the edited one; the operations below all act on the
    // first note.
    std::shared_ptr<Message> otherNote;

    EditsScene() {
        note = host.add(std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'700'000'000.0,
                                                  MessageSourceType::recorded, std::nullopt));
        // The three lines cover the same spans as the three turns and the three pieces, so S1, S2,
        // S1 line up with words 0, 1 and 2.
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] words 0\n"
                                 u"[00:00:02.000 --> 00:00:04.000] words 1\n"
                                 u"[00:00:04.000 --> 00:00:06.000] words 2\n"_s);
        note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 2},
                                                 {QUuid::createUuid(), u"S2"_s, 2, 4},
                                                 {QUuid::createUuid(), u"S1"_s, 4, 6}});
        otherNote = host.add(std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 11:00"_s, 1'700'003'600.0,
                                                       MessageSourceType::recorded, std::nullopt));
        // This is the default answer; a case overwrites it to play a note whose pieces have
        // changed or already show a correction.
        alignment.blocksOtherwise = {pieceA(), pieceB(), pieceC()};
    }

    // The pieces are static so that case tables can name them before any scene exists.
    static DiarizationManagerAlignedSegment pieceA() { return editsPiece(0, u"S1"_s, u"S1"_s, kEditsKeyA, 0, 2); }
    static DiarizationManagerAlignedSegment pieceB() { return editsPiece(1, u"S2"_s, u"S2"_s, kEditsKeyB, 2, 4); }
    static DiarizationManagerAlignedSegment pieceC() { return editsPiece(2, u"S1"_s, u"S1"_s, kEditsKeyC, 4, 6); }

    DiarizationManager& manager() { return parts.manager; }
    // The form in which the expected log lines name the note.
    QString noteID() const { return StoredJson::uuidText(note->id()); }

    // Runs the manager's task to its result. True also covers an edit that left nothing to change;
    // false covers an ignored, a refused and an unsaved one.
    bool rename(const QString& id, const QString& name) { return runTask(manager().renameSpeaker(note, host, id, name)); }
    bool move(const QList<DiarizationManagerAlignedSegment>& pieces, const QString& target) {
        return runTask(manager().applySpeakerMove(note, host, alignment, pieces, target));
    }
    bool merge(const QString& source, const QString& target) {
        return runTask(manager().mergeSpeakers(note, host, alignment, source, target));
    }
};

using EditsOperation = std::function<bool(EditsScene&)>;

} // namespace

// The silent guards come before the busy check: a note that is gone, or a
// move or merge without its ids, is ignored without a line even while the
// note is busy, and nothing is saved or changed.
TEST(DiarizationManagerEdits, ignoresSilentlyBeforeTheBusyCheck) {
    struct Case {
        const char* name;
        bool recycled;
        EditsOperation operation;
    };
    const Case cases[] = {
        {"rename of a recycled note", true, [](EditsScene& s) { return s.rename(u"S1"_s, u"Alice"_s); }},
        {"move on a recycled note", true, [](EditsScene& s) { return s.move({EditsScene::pieceA()}, u"S2"_s); }},
        {"merge on a recycled note", true, [](EditsScene& s) { return s.merge(u"S1"_s, u"S2"_s); }},
        {"move to an empty id", false, [](EditsScene& s) { return s.move({EditsScene::pieceA()}, QString()); }},
        {"merge of S2 into S2", false, [](EditsScene& s) { return s.merge(u"S2"_s, u"S2"_s); }},
        {"merge of S2 into an empty id", false, [](EditsScene& s) { return s.merge(u"S2"_s, QString()); }},
        {"merge of an empty id into S2", false, [](EditsScene& s) { return s.merge(QString(), u"S2"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditsScene scene;
        scene.note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Bo"_s}});
        // Makes the note busy on purpose: an operation that got as far as the busy check would log
        // a refusal, so an empty log shows that it stopped earlier.
        scene.manager().setActiveMessageID(scene.note->id());
        if (c.recycled)
            scene.host.recycled.insert(scene.note->id());
        const MessagePersistenceSnapshot before = makePersistenceSnapshot(*scene.note);
        // Created after the setup, so that lines the setup may write are not counted.
        LogCapture log;

        EXPECT_FALSE(c.operation(scene));

        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(scene.host.saveCount, 0);
        EXPECT_TRUE(makePersistenceSnapshot(*scene.note) == before);
    }
}

// Busy is this note's own work only: its speaker run, or its transcription.
// A run for another note, or another note being transcribed, leaves it free.
// The refusal names the operation and the note; for a move it comes before
// the piece check.
TEST(DiarizationManagerEdits, refusesOnlyWhileThisNoteIsBusy) {
    enum class Busy { runForThisNote, runForAnotherNote, thisNoteTranscribed, anotherNoteTranscribed };
    struct Operation {
        const char* name;
        // The refusal line up to the note's id; the reason that follows is the same for the three
        // operations.
        QString prefix;
        EditsOperation run;
    };
    const Operation operations[] = {
        {"rename", u"[SpeakerEdit] Rename refused for message "_s,
         [](EditsScene& s) { return s.rename(u"S1"_s, u"Alice"_s); }},
        {"move", u"[SpeakerEdit] Speaker move refused for message "_s,
         [](EditsScene& s) { return s.move({EditsScene::pieceB()}, u"S1"_s); }},
        {"merge", u"[SpeakerEdit] Speaker merge refused for message "_s,
         [](EditsScene& s) { return s.merge(u"S1"_s, u"S2"_s); }},
    };
    struct BusyCase {
        const char* name;
        Busy busy;
        bool refused;
    };
    const BusyCase busyCases[] = {
        {"speaker run for this note", Busy::runForThisNote, true},
        {"speaker run for another note", Busy::runForAnotherNote, false},
        {"this note transcribed", Busy::thisNoteTranscribed, true},
        {"another note transcribed", Busy::anotherNoteTranscribed, false},
    };
    for (const Operation& operation : operations) {
        // Each operation meets each kind of work, twelve scenes in all, so a check left out of one
        // operation cannot hide behind the others.
        for (const BusyCase& c : busyCases) {
            SCOPED_TRACE(std::string(operation.name) + ", " + c.name);
            EditsScene scene;
            switch (c.busy) {
            case Busy::runForThisNote: scene.manager().setActiveMessageID(scene.note->id()); break;
            // A run is going on, but under another note's id; a check for any active run at all
            // would wrongly refuse here.
            case Busy::runForAnotherNote: scene.manager().setActiveMessageID(scene.otherNote->id()); break;
            case Busy::thisNoteTranscribed: scene.host.reTranscribing.insert(scene.note->id()); break;
            case Busy::anotherNoteTranscribed:
                // The general flag is on as well, and the edit still has to go through: what
                // decides is whether the edited note's own id is in the set.
                scene.host.transcribing = true;
                scene.host.reTranscribing.insert(scene.otherNote->id());
                break;
            }
            const MessagePersistenceSnapshot before = makePersistenceSnapshot(*scene.note);
            LogCapture log;

            const bool done = operation.run(scene);

            // The free cases have to succeed, not merely stay silent; otherwise an operation that
            // refused everything without a word would pass.
            EXPECT_EQ(done, !c.refused);
            if (c.refused) {
                EXPECT_EQ(log.lines(),
                          QStringList{operation.prefix + scene.noteID() +
                                      u": speaker identification or transcription in progress"_s});
                EXPECT_EQ(scene.host.saveCount, 0);
                EXPECT_TRUE(makePersistenceSnapshot(*scene.note) == before);
            } else {
                EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
                // Each of the three operations really changes the free note, so exactly one save
                // is due.
                EXPECT_EQ(scene.host.saveCount, 1);
            }
        }
    }
}

TEST(DiarizationManagerEdits, refusesABusyMoveAsBusyEvenWithStalePieces) {
    EditsScene scene;
    scene.manager().setActiveMessageID(scene.note->id());
    DiarizationManagerAlignedSegment stale = EditsScene::pieceA();
    // No piece of the scene has this key. Without the busy state the move would be refused for its
    // pieces, with another reason in the log, so the line expected below shows which check came
    // first.
    stale.projectionKey = u"aligned2:0-1500:0:0-1500"_s;
    LogCapture log;

    EXPECT_FALSE(scene.move({stale}, u"S2"_s));

    EXPECT_EQ(log.lines(), QStringList{u"[SpeakerEdit] Speaker move refused for message "_s + scene.noteID() +
                                       u": speaker identification or transcription in progress"_s});
}

// The name is stored trimmed of whitespace and line breaks; a blank one
// removes the speaker's entry, and the map goes absent with its last entry.
// Ids are not checked against the turns.
TEST(DiarizationManagerEdits, renameTrimsAndRemovesNames) {
    using Names = std::optional<QMap<QString, QString>>;
    struct Case {
        const char* name;
        Names before;
        QString speakerId;
        QString newName;
        Names after;
    };
    // Only the ends are trimmed: the space inside "Alice Liddell" stays, while the ideographic
    // space and the tabs around it go. A name of nothing but whitespace, such as " \r\n", counts
    // as blank and removes the entry.
    const Case cases[] = {
        {"spaces and a line break around", std::nullopt, u"S1"_s, u"  Alice \n"_s,
         QMap<QString, QString>{{u"S1"_s, u"Alice"_s}}},
        {"ideographic space and tab", std::nullopt, u"S1"_s, u"\u3000\tAlice Liddell\t"_s,
         QMap<QString, QString>{{u"S1"_s, u"Alice Liddell"_s}}},
        {"replaces an earlier name", QMap<QString, QString>{{u"S1"_s, u"Al"_s}, {u"S2"_s, u"Bo"_s}}, u"S1"_s,
         u"Alice"_s, QMap<QString, QString>{{u"S1"_s, u"Alice"_s}, {u"S2"_s, u"Bo"_s}}},
        {"spaces only remove the only name", QMap<QString, QString>{{u"S1"_s, u"Al"_s}}, u"S1"_s, u"   "_s,
         std::nullopt},
        {"blank removes one of two", QMap<QString, QString>{{u"S1"_s, u"Al"_s}, {u"S2"_s, u"Bo"_s}}, u"S2"_s,
         u" \r\n"_s, QMap<QString, QString>{{u"S1"_s, u"Al"_s}}},
        {"blank for a speaker without a name", std::nullopt, u"S1"_s, QString(), std::nullopt},
        {"an id no turn carries", std::nullopt, u"S9"_s, u"Nine"_s, QMap<QString, QString>{{u"S9"_s, u"Nine"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditsScene scene;
        scene.note->setSpeakerNames(c.before);
        Names asSaved;
        // Copies the names while the save is running, which shows that the new map was on the note
        // before the write and not put there afterwards.
        scene.host.duringSave = [&] { asSaved = scene.note->speakerNames(); };

        EXPECT_TRUE(scene.rename(c.speakerId, c.newName));

        EXPECT_EQ(scene.note->speakerNames(), c.after);
        EXPECT_EQ(asSaved, c.after);
        // One save is expected even for the blank name of a speaker who had none, where the map is
        // absent before and after; a repeated merge, by contrast, saves nothing.
        EXPECT_EQ(scene.host.saveCount, 1);
    }
}

// A move writes the corrections the rewrite gives, saved; a stored key 1 ms
// off naming the moved piece gives way to the new one, as the alignment
// would have applied it to that piece; a move back to the diarized speaker
// removes the correction.
TEST(DiarizationManagerEdits, moveRewritesTheCorrectionsAndSavesThem) {
    using Overrides = std::optional<QList<SpeakerLabelOverride>>;
    struct Case {
        const char* name;
        Overrides before;
        // What the alignment answers at the time of the move, as against the pieces the view hands
        // in, listed next.
        QList<DiarizationManagerAlignedSegment> current;
        QList<DiarizationManagerAlignedSegment> shown;
        QString target;
        QStringList after;
    };
    // Piece B as it looks under a stored correction to S1: it shows S1 while its diarized speaker
    // is still S2.
    DiarizationManagerAlignedSegment movedB = EditsScene::pieceB();
    movedB.speakerId = u"S1"_s;
    DiarizationManagerAlignedSegment renamedA = EditsScene::pieceA();
    renamedA.speakerId = u"S3"_s;
    // Differs from the key of piece A only in 2001 for 2000, the 1 ms that still counts as the
    // same piece.
    const QString nearKeyA = u"aligned2:0-2001:0:0-2000"_s;
    const QList<DiarizationManagerAlignedSegment> plain{EditsScene::pieceA(), EditsScene::pieceB(),
                                                        EditsScene::pieceC()};
    // In the last case B=S1 is stored and B shows S1; the target S2 is B's diarized speaker, so
    // the entry goes, and with no entry left the list becomes absent instead of empty. In the
    // second case the pieces are handed in as C, A, and the corrections are stored as A, C.
    const Case cases[] = {
        {"first move", std::nullopt, plain, {EditsScene::pieceA()}, u"S2"_s, {kEditsKeyA + u"=S2"_s}},
        {"two pieces", std::nullopt, plain, {EditsScene::pieceC(), EditsScene::pieceA()}, u"S3"_s,
         {kEditsKeyA + u"=S3"_s, kEditsKeyC + u"=S3"_s}},
        {"a key 1 ms off replaced", QList<SpeakerLabelOverride>{{nearKeyA, u"S3"_s}},
         {renamedA, EditsScene::pieceB(), EditsScene::pieceC()}, {renamedA}, u"S2"_s, {kEditsKeyA + u"=S2"_s}},
        {"back to the diarized speaker", QList<SpeakerLabelOverride>{{kEditsKeyB, u"S1"_s}},
         {EditsScene::pieceA(), movedB, EditsScene::pieceC()}, {movedB}, u"S2"_s, {u"absent"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditsScene scene;
        // The fake gives back fixed pieces, so this list has to show the effect of the stored
        // corrections already.
        scene.alignment.blocksOtherwise = c.current;
        scene.note->setSpeakerLabelOverrides(c.before);
        QStringList asSaved;
        // Catches the corrections in the middle of the save, so a rewrite that reached the note
        // only after the write would fail.
        scene.host.duringSave = [&] { asSaved = editsOverrides(scene.note->speakerLabelOverrides()); };

        EXPECT_TRUE(scene.move(c.shown, c.target));

        EXPECT_EQ(editsOverrides(scene.note->speakerLabelOverrides()), c.after);
        EXPECT_EQ(asSaved, c.after);
        EXPECT_EQ(scene.host.saveCount, 1);
    }
}

// Pieces the view showed before the transcript changed may name other words
// now: such a move, and one of no pieces, is refused with its line and
// changes nothing.
TEST(DiarizationManagerEdits, refusesAMoveOfPiecesTheNoteNoLongerHas) {
    DiarizationManagerAlignedSegment stale = EditsScene::pieceA();
    stale.projectionKey = u"aligned2:0-1500:0:0-1500"_s;
    DiarizationManagerAlignedSegment twinA = EditsScene::pieceA();
    // Same key as piece A but another id: the key alone can then no longer tell which of the two
    // pieces is meant.
    twinA.id = 5;
    struct Case {
        const char* name;
        QList<DiarizationManagerAlignedSegment> shown;
        QList<DiarizationManagerAlignedSegment> current;
    };
    // The first three cases fail on the shown keys: one matches no current piece, one has no keys
    // to match, and one matches two pieces. In the last the note has no pieces, so even a key that
    // was good before matches nothing.
    const Case cases[] = {
        {"a key the note no longer has", {stale}, {EditsScene::pieceA(), EditsScene::pieceB()}},
        {"no pieces", {}, {EditsScene::pieceA(), EditsScene::pieceB()}},
        {"one key for two pieces now", {EditsScene::pieceA()}, {EditsScene::pieceA(), twinA}},
        {"a note without aligned pieces", {EditsScene::pieceA()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditsScene scene;
        scene.alignment.blocksOtherwise = c.current;
        // A correction on piece B, which no case moves, gives the refusal something it could
        // damage; the snapshot shows it is left as it was.
        scene.note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{kEditsKeyB, u"S1"_s}});
        const MessagePersistenceSnapshot before = makePersistenceSnapshot(*scene.note);
        LogCapture log;

        EXPECT_FALSE(scene.move(c.shown, u"S2"_s));

        // The same reason text is expected for all four cases, so a change to its wording has to
        // be made once here.
        EXPECT_EQ(log.lines(), QStringList{u"[SpeakerEdit] Speaker move refused for message "_s + scene.noteID() +
                                           u": a piece shares its key with another piece"_s});
        EXPECT_EQ(scene.host.saveCount, 0);
        EXPECT_TRUE(makePersistenceSnapshot(*scene.note) == before);
    }
}

// A merge stores and saves the new corrections and leaves the names alone;
// the same merge again changes nothing and returns true without a save.
TEST(DiarizationManagerEdits, mergeSavesOnlyAChange) {
    EditsScene scene;
    const QMap<QString, QString> names{{u"S1"_s, u"Alice"_s}, {u"S2"_s, u"Bob"_s}};
    scene.note->setSpeakerNames(names);
    QStringList asSaved;
    scene.host.duringSave = [&] { asSaved = editsOverrides(scene.note->speakerLabelOverrides()); };

    EXPECT_TRUE(scene.merge(u"S1"_s, u"S2"_s));
    // A merge is stored as a single correction for the whole speaker, under "speaker:" and the
    // source id. Pieces A and C are both S1, yet neither gets an entry under its own key.
    EXPECT_EQ(editsOverrides(scene.note->speakerLabelOverrides()), QStringList{u"speaker:S1=S2"_s});
    EXPECT_EQ(asSaved, QStringList{u"speaker:S1=S2"_s});
    EXPECT_EQ(scene.host.saveCount, 1);
    // S1 keeps the name Alice although its pieces now go to S2.
    EXPECT_EQ(scene.note->speakerNames(), names);

    const MessagePersistenceSnapshot merged = makePersistenceSnapshot(*scene.note);
    EXPECT_TRUE(scene.merge(u"S1"_s, u"S2"_s));
    // The counter runs over both merges, so a 1 here means that the second made no save.
    EXPECT_EQ(scene.host.saveCount, 1);
    EXPECT_TRUE(makePersistenceSnapshot(*scene.note) == merged);
}

// The change is on the note while the library is written; when that fails
// the operation says so and the note is exactly as it was before.
TEST(DiarizationManagerEdits, failedSaveLeavesTheNoteAsBefore) {
    struct Case {
        const char* name;
        EditsOperation operation;
        // Looks at the note from inside the failing save. Without it, an operation that never
        // touched the note would pass as one that put everything back.
        std::function<bool(const Message&)> changedWhileSaving;
    };
    const Case cases[] = {
        {"rename", [](EditsScene& s) { return s.rename(u"S2"_s, u"Bob"_s); },
         [](const Message& note) { return note.speakerNames() && note.speakerNames()->value(u"S2"_s) == u"Bob"_s; }},
        {"rename removing the only name", [](EditsScene& s) { return s.rename(u"S1"_s, u" "_s); },
         [](const Message& note) { return !note.speakerNames(); }},
        {"move", [](EditsScene& s) { return s.move({EditsScene::pieceA()}, u"S2"_s); },
         [](const Message& note) {
             return editsOverrides(note.speakerLabelOverrides()).contains(kEditsKeyA + u"=S2"_s);
         }},
        {"merge", [](EditsScene& s) { return s.merge(u"S1"_s, u"S2"_s); },
         [](const Message& note) {
             return editsOverrides(note.speakerLabelOverrides()).contains(u"speaker:S1=S2"_s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditsScene scene;
        // The name and the correction below give each operation an earlier state to return to.
        // Removing the only name makes the map absent during the save, and Alice has to be back
        // afterwards.
        scene.note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Alice"_s}});
        scene.note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{kEditsKeyC, u"S2"_s}});
        const MessagePersistenceSnapshot before = makePersistenceSnapshot(*scene.note);
        // Only the answer of the save changes; the hook below still runs, so the note can be seen
        // with the edit on it.
        scene.host.saveSucceeds = false;
        bool changed = false;
        scene.host.duringSave = [&] { changed = c.changedWhileSaving(*scene.note); };

        EXPECT_FALSE(c.operation(scene));

        // One attempt in all: the failed save is not repeated, and putting the note back does not
        // save either.
        EXPECT_EQ(scene.host.saveCount, 1);
        EXPECT_TRUE(changed);
        EXPECT_TRUE(makePersistenceSnapshot(*scene.note) == before);
        // The snapshot comparison above yields only true or false; these two name the field and
        // print both values when the note was not restored.
        EXPECT_EQ(scene.note->speakerNames(), before.speakerNames);
        EXPECT_EQ(editsOverrides(scene.note->speakerLabelOverrides()), editsOverrides(before.speakerLabelOverrides));
    }
}
