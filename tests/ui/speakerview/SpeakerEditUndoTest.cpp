// The undo record of the speaker view's edits over the app-wide state on a
// real library store: renames, moves and merges through the diarization
// manager, each read back from the index on disk, their undo, its stale
// cases and a save that fails; the source fingerprint and the record's texts.

#include "ui/speakerview/SpeakerEditUndo.h"

#include "core/InFlightEditFlusher.h"
#include "core/StoredJson.h"
#include "state/library/LibraryState.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationActivity.h"
#include "speakers/DiarizationManager.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "speakers/manager/DiarizationManagerFixture.h"
#include "state/ReTranscriptionSnapshot.h"
#include "state/dispatch/DispatchState.h"
#include "state/library/meetingedits/MeetingEditsFixture.h"
#include "state/speakers/StateDiarizationNoteHost.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "AwaitedEditSaves.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeakerEditUndo::Kind;
using Outcome = SpeakerEditUndo::RestoreOutcome;

// An identification run of the note a test names.
class ScriptedDiarizationActivity final : public DiarizationActivity {
public:
    std::optional<QUuid> activeMessageID() const override { return active; }
    std::optional<QUuid> stateMessageID() const override { return std::nullopt; }
    DiarizationManagerState state() const override { return {}; }
    std::optional<QUuid> active;
};

// The state over a real library store, the state's own note host and a
// manager on this build's unavailable speaker runtime (edits need no model).
class SpeakerEditUndoTest : public MeetingEditsTest {
public:
    using MeetingEditsTest::state;

    // Two speakers over three timed lines: S1, S2, S1.
    std::shared_ptr<Message> loadSpeakerNote() {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 09:00"_s, 1'798'621'200.0,
                                              MessageSourceType::recorded, std::nullopt);
        const QString text = u"One two. Three four. Five six."_s;
        const QString lines = u"[00:00:00.000 --> 00:00:02.000] One two.\n"
                              u"[00:00:02.000 --> 00:00:04.000] Three four.\n"
                              u"[00:00:04.000 --> 00:00:06.000] Five six.\n"_s;
        note->setRawText(text);
        note->setText(text);
        note->setRawTimestampedText(lines);
        note->setTimestampedText(lines);
        note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 2},
                                                 {QUuid::createUuid(), u"S2"_s, 2, 4},
                                                 {QUuid::createUuid(), u"S1"_s, 4, 6}});
        return loadOne(note);
    }

    QList<DiarizationManagerAlignedSegment> pieces(const Message& note) const {
        return currentAlignedSegments(alignment, note.timestampedText(), note.speakerTurns(), note.speakerSegments(),
                                      note.speakerLabelOverrides(), note.rawTimestampedTextIfEdited());
    }
    static QHash<QString, int> numbering(const Message& note) {
        return speakerNumbering(note.speakerTurns().value_or(QList<SpeakerTurn>()));
    }

    SpeakerEditUndo::Recording rename(const std::shared_ptr<Message>& note, const QString& id, const QString& name) {
        return runTask(SpeakerEditUndo::record(note, Kind::Case::renamed, id, numbering(*note),
                                               [&] { return manager().renameSpeaker(note, host, id, name); }));
    }
    SpeakerEditUndo::Recording merge(const std::shared_ptr<Message>& note, const QString& source, const QString& target) {
        return runTask(SpeakerEditUndo::record(note, Kind::Case::merged, target, numbering(*note), [&] {
            return manager().mergeSpeakers(note, host, alignment, source, target);
        }));
    }
    SpeakerEditUndo::Recording move(const std::shared_ptr<Message>& note,
                                    const QList<DiarizationManagerAlignedSegment>& moved, const QString& target) {
        return runTask(SpeakerEditUndo::record(note, Kind::Case::moved, target, numbering(*note), [&] {
            return manager().applySpeakerMove(note, host, alignment, moved, target);
        }));
    }
    Outcome restore(const SpeakerEditUndo& undo, const std::shared_ptr<Message>& note) {
        return runTask(SpeakerEditUndo::restore(undo, note, host, activity ? *activity : manager()));
    }

    DiarizationManager& manager() { return parts.manager; }

    UnavailableSpeakerModelRuntime runtime;
    DiarizationManagerParts parts{runtime, std::nullopt};
    StateDiarizationNoteHost host{*state, store};
    TurnSpeakerAlignment alignment;
    ScriptedDiarizationActivity running;
    // The manager's own activity unless a test sets another.
    const DiarizationActivity* activity = nullptr;
};

// A rename of a note without names records absent names before it; its
// undo writes them back absent (not an empty map) to the index on disk, and
// a second undo of the same record is stale.
TEST_F(SpeakerEditUndoTest, renameUndoRestoresAbsentNamesOnDisk) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    const SpeakerEditUndo::Recording recording = rename(note, u"S1"_s, u"  Ann Lee "_s);
    ASSERT_TRUE(recording.applied);
    ASSERT_TRUE(recording.undo);
    const SpeakerEditUndo& undo = *recording.undo;
    EXPECT_EQ(undo.messageID, note->id());
    EXPECT_EQ(undo.kind, (Kind{Kind::Case::renamed, u"Ann Lee"_s}));
    EXPECT_EQ(undo.before, (SpeakerEditSnapshot{std::nullopt, std::nullopt}));
    EXPECT_EQ(undo.after.names, (QMap<QString, QString>{{u"S1"_s, u"Ann Lee"_s}}));
    EXPECT_EQ(undo.sourceFingerprint, SpeakerEditUndo::fingerprint(*note));
    EXPECT_EQ(onDisk(note->id())->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ann Lee"_s}}));

    EXPECT_EQ(restore(undo, note), Outcome::restored);
    EXPECT_EQ(note->speakerNames(), std::nullopt);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), std::nullopt);
    EXPECT_EQ(restore(undo, note), Outcome::stale);
}

// Typing the same name again saves nothing new: no record, no toast.
TEST_F(SpeakerEditUndoTest, renameToTheSameNameLeavesNothingToUndo) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    ASSERT_TRUE(rename(note, u"S2"_s, u"Bo"_s).undo);
    EXPECT_EQ(rename(note, u"S2"_s, u"Bo"_s), (SpeakerEditUndo::Recording{true, std::nullopt}));
}

// An edit the library could not save makes no record and leaves the note
// as the index holds it.
TEST_F(SpeakerEditUndoTest, editThatCouldNotBeSavedMakesNoRecord) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    failNextLibrarySave();
    EXPECT_EQ(rename(note, u"S1"_s, u"Ann"_s), SpeakerEditUndo::Recording::failed());
    EXPECT_EQ(note->speakerNames(), std::nullopt);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), std::nullopt);
}

// The edits await their saves: a second edit made while the first one's
// save is awaited is newer, so the first one's failure takes nothing back
// and the second save stores both.
TEST_F(SpeakerEditUndoTest, aFailedRenameLeavesAnEditMadeWhileItsSaveWasAwaited) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    failNextLibrarySave();
    // A write that failed at once would answer before the test looked.
    fixture.fileOps.holdOtherThreads();
    RunningTask<bool> first(manager().renameSpeaker(note, host, u"S1"_s, u"Ann"_s));
    EXPECT_FALSE(first.done()) << "the answer waits for the index";
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ann"_s}}));
    RunningTask<bool> second(manager().renameSpeaker(note, host, u"S2"_s, u"Bo"_s));
    fixture.fileOps.releaseOtherThreads();

    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_FALSE(first.result());
    EXPECT_TRUE(second.result());
    const QMap<QString, QString> both{{u"S1"_s, u"Ann"_s}, {u"S2"_s, u"Bo"_s}};
    EXPECT_EQ(note->speakerNames(), both);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), both);
}

// Moves and merges change the overrides; their labels are the target's
// numbered label, and undo takes the overrides back off the disk.
TEST_F(SpeakerEditUndoTest, moveAndMergeUndoRestoreOverridesOnDisk) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    const SpeakerEditUndo::Recording moved = move(note, {pieces(*note).at(1)}, u"S1"_s);
    ASSERT_TRUE(moved.undo);
    EXPECT_EQ(moved.undo->kind, (Kind{Kind::Case::moved, u"Speaker 1"_s}));
    EXPECT_EQ(moved.undo->toastMessage(), u"Moved to Speaker 1"_s);
    EXPECT_TRUE(onDisk(note->id())->speakerLabelOverrides().has_value());
    EXPECT_EQ(restore(*moved.undo, note), Outcome::restored);
    EXPECT_EQ(onDisk(note->id())->speakerLabelOverrides(), std::nullopt);

    ASSERT_TRUE(rename(note, u"S2"_s, u"Bo"_s).undo);
    const SpeakerEditUndo::Recording merged = merge(note, u"S1"_s, u"S2"_s);
    ASSERT_TRUE(merged.undo);
    EXPECT_EQ(merged.undo->kind, (Kind{Kind::Case::merged, u"Bo"_s}));
    EXPECT_EQ(merged.undo->before.names, (QMap<QString, QString>{{u"S2"_s, u"Bo"_s}}));
    EXPECT_EQ(restore(*merged.undo, note), Outcome::restored);
    const std::shared_ptr<Message> stored = onDisk(note->id());
    EXPECT_EQ(stored->speakerLabelOverrides(), std::nullopt);
    EXPECT_EQ(stored->speakerNames(), (QMap<QString, QString>{{u"S2"_s, u"Bo"_s}}));
}

// Whatever touched the note's speaker data since the edit makes its undo
// stale and changes nothing: compared by value, not by history.
TEST_F(SpeakerEditUndoTest, undoIsStaleOnceTheNoteChangedOrIsBusy) {
    struct Case {
        const char* name;
        std::function<void(SpeakerEditUndoTest&, Message&, SpeakerEditUndo&)> change;
    };
    const Case cases[] = {
        {"text edited", [](auto&, Message& n, auto&) { n.setText(n.text() + u" Seven."_s); }},
        {"timed lines replaced", [](auto&, Message& n, auto&) { n.setTimestampedText(u"[00:00:00.000 --> 00:00:06.000] All.\n"_s); }},
        {"speakers identified again",
         [](auto&, Message& n, auto&) {
             n.setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 6}});
         }},
        {"meeting segments appear",
         [](auto&, Message& n, auto&) {
             n.setSpeakerSegments(QList<SpeakerAttributedSegment>{});
         }},
        {"names changed elsewhere",
         [](auto&, Message& n, auto&) { n.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Cleo"_s}}); }},
        {"overrides changed elsewhere",
         [](auto&, Message& n, auto&) {
             n.setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"speaker:S2"_s, u"S1"_s}});
         }},
        {"in the Recycle Bin", [](auto&, Message& n, auto&) { n.setIsDeleted(true); }},
        {"another note's record", [](auto&, auto&, SpeakerEditUndo& u) { u.messageID = QUuid::createUuid(); }},
        {"being re-transcribed",
         [](SpeakerEditUndoTest& t, Message& n, auto&) {
             t.state->dispatch().reTranscriptionSnapshots.insert(n.id(), std::make_shared<ReTranscriptionSnapshot>());
         }},
        {"speakers being identified",
         [](SpeakerEditUndoTest& t, Message& n, auto&) {
             t.running.active = n.id();
             t.activity = &t.running;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activity = nullptr;
        const std::shared_ptr<Message> note = loadSpeakerNote();
        const SpeakerEditUndo::Recording recording = rename(note, u"S1"_s, u"Ann"_s);
        ASSERT_TRUE(recording.undo);
        SpeakerEditUndo undo = *recording.undo;
        c.change(*this, *note, undo);
        const SpeakerEditSnapshot changed = SpeakerEditSnapshot::of(*note);
        EXPECT_EQ(restore(undo, note), Outcome::stale);
        EXPECT_EQ(SpeakerEditSnapshot::of(*note), changed);
    }
}

// A name cleared to nothing leaves the note without names; names made
// empty elsewhere are not that, and the undo is stale.
TEST_F(SpeakerEditUndoTest, emptyNamesAreNotAbsentNames) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    ASSERT_TRUE(rename(note, u"S1"_s, u"Ann"_s).undo);
    const SpeakerEditUndo::Recording cleared = rename(note, u"S1"_s, u" "_s);
    ASSERT_TRUE(cleared.undo);
    EXPECT_EQ(cleared.undo->after.names, std::nullopt);
    EXPECT_EQ(cleared.undo->kind.label, u"Speaker 1"_s);

    note->setSpeakerNames(QMap<QString, QString>{});
    EXPECT_EQ(restore(*cleared.undo, note), Outcome::stale);
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{}));
    note->setSpeakerNames(std::nullopt);
    EXPECT_EQ(restore(*cleared.undo, note), Outcome::restored);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ann"_s}}));
}

// An undo whose save fails puts the edit's result back, so memory matches
// what the index on disk still holds.
TEST_F(SpeakerEditUndoTest, failedUndoSavePutsTheEditBack) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    const SpeakerEditUndo::Recording recording = rename(note, u"S1"_s, u"Ann"_s);
    ASSERT_TRUE(recording.undo);
    failNextLibrarySave();
    EXPECT_EQ(restore(*recording.undo, note), Outcome::persistFailed);
    EXPECT_EQ(SpeakerEditSnapshot::of(*note), recording.undo->after);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), recording.undo->after.names);
    // Once the library can be written again, the same record still undoes.
    EXPECT_EQ(restore(*recording.undo, note), Outcome::restored);
}

// The speaker view over the same state: its moves go through the manager
// and its sentence edits through the library's transcript edit, as the page
// hosts them.
class SpeakerViewEditsOnDiskTest : public SpeakerEditUndoTest {
public:
    ~SpeakerViewEditsOnDiskTest() override {
        view.reset();
        InFlightEditFlusher::shared().remove(QString::fromUtf16(SpeakerSentenceEditor::kFlushKey));
    }

    SpeakerTranscriptViewModel& show(const std::shared_ptr<Message>& note) {
        view = std::make_unique<SpeakerTranscriptViewModel>(SpeakerTranscriptViewModel::Services{alignment}, note);
        view->sentenceEditor()->setHost(
            {{}, [this, note](CharacterRange textRange, CharacterRange timedRange, const QString& text) {
                 const LibraryState::ReplacementTimeline timeline{
                     replacingTextRange(timedRange, *note->timestampedText(), text)};
                 return state->library().saveTranscriptEdit(*note, replacingTextRange(textRange, note->text(), text),
                                                            timeline, textRange);
             }, std::nullopt});
        view->speakerMoves()->setHost(
            {[this, note](const QList<DiarizationManagerAlignedSegment>& pieces, const QString& target) {
                 return saves.counted(manager().applySpeakerMove(note, host, alignment, pieces, target));
             },
             [this](const SpeakerEditUndo& undo) { undos.append(undo); }});
        view->setEditingEnabled(true);
        view->appeared();
        QCoreApplication::sendPostedEvents();
        return *view;
    }

    std::unique_ptr<SpeakerTranscriptViewModel> view;
    QList<SpeakerEditUndo> undos;
    AwaitedEditSaves saves;
};

// A block merged into its neighbour is stored in the index on disk with one
// undo record, whose undo takes it back off the disk; a move the library
// cannot save (the disk is full) changes nothing and leaves nothing to undo.
TEST_F(SpeakerViewEditsOnDiskTest, movesAreStoredOnDiskAndUndone) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    SpeakerTranscriptViewModel& shown = show(note);
    ASSERT_EQ(shown.blocks().size(), 3);

    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    shown.speakerMoves()->mergeWithNeighbour(1, -1);
    ASSERT_TRUE(saves.settle());
    EXPECT_TRUE(undos.isEmpty());
    EXPECT_EQ(note->speakerLabelOverrides(), std::nullopt);
    EXPECT_EQ(onDisk(note->id())->speakerLabelOverrides(), std::nullopt);
    EXPECT_EQ(shown.blocks().size(), 3);

    fixture.fileOps.holdOtherThreads();
    shown.speakerMoves()->mergeWithNeighbour(1, -1);
    EXPECT_TRUE(undos.isEmpty()) << "the undo is handed on once the index has answered";
    fixture.fileOps.releaseOtherThreads();
    ASSERT_TRUE(saves.settle());
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(undos.first().kind, (Kind{Kind::Case::moved, u"Speaker 1"_s}));
    EXPECT_EQ(shown.blocks().size(), 1);
    const std::shared_ptr<Message> stored = onDisk(note->id());
    ASSERT_TRUE(stored->speakerLabelOverrides().has_value());
    EXPECT_EQ(pieces(*stored).at(1).speakerId, u"S1"_s);

    EXPECT_EQ(restore(undos.first(), note), Outcome::restored);
    EXPECT_EQ(onDisk(note->id())->speakerLabelOverrides(), std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.blocks().size(), 3);
}

// Quitting flushes the open edits: the open sentence is saved into the note
// and its timed lines, and read back so from the disk.
TEST_F(SpeakerViewEditsOnDiskTest, flushAtQuitSavesTheOpenSentence) {
    const std::shared_ptr<Message> note = loadSpeakerNote();
    SpeakerTranscriptViewModel& shown = show(note);
    shown.sentenceEditor()->beginEditing(1);
    ASSERT_TRUE(shown.sentenceEditor()->isOpen());
    shown.sentenceEditor()->setEditBuffer(u"Three and four."_s);
    InFlightEditFlusher::shared().flushAll();
    EXPECT_FALSE(shown.sentenceEditor()->isOpen());
    const std::shared_ptr<Message> stored = onDisk(note->id());
    EXPECT_EQ(stored->text(), u"One two. Three and four. Five six."_s);
    ASSERT_TRUE(stored->timestampedText().has_value());
    EXPECT_TRUE(stored->timestampedText()->contains(u"] Three and four.\n"_s));
}

// The fingerprint follows the speaker source data and nothing else; equal
// times hash alike.
TEST(SpeakerEditUndoFingerprint, followsSourceDataOnly) {
    const auto make = [] {
        auto note = std::make_unique<Message>(QUuid::fromString(u"{6f2c0e0a-3b7d-4c55-9a8e-0d1f2e3a4b5c}"_s),
                                              u"2026-12-30 09:00"_s, 1'798'621'200.0, MessageSourceType::meeting,
                                              std::nullopt);
        note->setText(u"Hi."_s);
        note->setSpeakerTurns(QList<SpeakerTurn>{
            {QUuid::fromString(u"{11111111-1111-1111-1111-111111111111}"_s), u"S1"_s, 0.0, 2}});
        return note;
    };
    const qint64 base = SpeakerEditUndo::fingerprint(*make());
    struct Case {
        const char* name;
        std::function<void(Message&)> change;
        bool changes;
    };
    const Case cases[] = {
        {"names", [](Message& n) { n.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"A"_s}}); }, false},
        {"overrides", [](Message& n) { n.setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"k"_s, u"S1"_s}}); }, false},
        {"negative zero start",
         [](Message& n) {
             QList<SpeakerTurn> turns = *n.speakerTurns();
             turns[0].startTime = -0.0;
             n.setSpeakerTurns(turns);
         },
         false},
        {"turn speaker",
         [](Message& n) {
             QList<SpeakerTurn> turns = *n.speakerTurns();
             turns[0].speakerId = u"S2"_s;
             n.setSpeakerTurns(turns);
         },
         true},
        {"no turns", [](Message& n) { n.setSpeakerTurns(std::nullopt); }, true},
        {"empty turns", [](Message& n) { n.setSpeakerTurns(QList<SpeakerTurn>{}); }, true},
        {"empty segments", [](Message& n) { n.setSpeakerSegments(QList<SpeakerAttributedSegment>{}); }, true},
        {"segment origin",
         [](Message& n) {
             SpeakerAttributedSegment segment{QUuid(), u"S1"_s, SpeakerAttributedSegment::Origin::microphone, u"a"_s, 0, 1};
             n.setSpeakerSegments(QList<SpeakerAttributedSegment>{segment});
             const qint64 microphone = SpeakerEditUndo::fingerprint(n);
             segment.origin = SpeakerAttributedSegment::Origin::system;
             n.setSpeakerSegments(QList<SpeakerAttributedSegment>{segment});
             EXPECT_NE(SpeakerEditUndo::fingerprint(n), microphone);
         },
         true},
        {"empty timed text", [](Message& n) { n.setTimestampedText(QString()); }, true},
        {"text", [](Message& n) { n.setText(u"Hi!"_s); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Message> note = make();
        EXPECT_EQ(SpeakerEditUndo::fingerprint(*note), base);
        c.change(*note);
        EXPECT_EQ(SpeakerEditUndo::fingerprint(*note) != base, c.changes);
    }
}

// The toast, its announcement and the log form of each kind.
TEST(SpeakerEditUndoTexts, nameTheEditAndItsSpeaker) {
    struct Case {
        Kind kind;
        QString toast;
        QString logged;
    };
    const Case cases[] = {
        {{Kind::Case::renamed, u"Ann"_s}, u"Renamed to Ann"_s, u"renamed(to: \"Ann\")"_s},
        {{Kind::Case::merged, u"Speaker 2"_s}, u"Merged into Speaker 2"_s, u"merged(into: \"Speaker 2\")"_s},
        {{Kind::Case::moved, u"Me"_s}, u"Moved to Me"_s, u"moved(to: \"Me\")"_s},
        // A label that looks like a format is shown as it stands.
        {{Kind::Case::renamed, u"%1 %2"_s}, u"Renamed to %1 %2"_s, u"renamed(to: \"%1 %2\")"_s},
    };
    for (const Case& c : cases) {
        SpeakerEditUndo undo;
        undo.kind = c.kind;
        EXPECT_EQ(undo.toastMessage(), c.toast);
        EXPECT_EQ(undo.announcement(), c.toast + u", Undo"_s);
        EXPECT_EQ(c.kind.logText(), c.logged);
    }
}

} // namespace
