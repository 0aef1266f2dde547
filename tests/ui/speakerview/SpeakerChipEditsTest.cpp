// The speaker view's renames, merges and uncertain remote assignments over
// the app-wide state on a real library store: each edit goes through the
// diarization manager and is read back from the index on disk; a merge or an
// assignment runs only after its popover has closed; a full disk keeps the
// popover open with no undo record; refusals log and beep.

#include "ui/speakerview/SpeakerChipEdits.h"

#include "fakes/core/FakeClock.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationManager.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "speakers/manager/DiarizationManagerFixture.h"
#include "state/library/meetingedits/MeetingEditsFixture.h"
#include "state/speakers/StateDiarizationNoteHost.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "AwaitedEditSaves.h"
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeakerEditUndo::Kind;
using Names = QMap<QString, QString>;

class SpeakerChipEditsTest : public MeetingEditsTest {
public:
    // Four timed lines: S1, S2, S1, and then `fourth` (the local user unless
    // a test gives another).
    std::shared_ptr<Message> loadSpeakerNote(const QString& fourth = u"__mq_me"_s) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-31 09:00"_s, 1'798'707'600.0,
                                              MessageSourceType::recorded, std::nullopt);
        const QString text = u"One two. Three four. Five six. Seven eight."_s;
        const QString lines = u"[00:00:00.000 --> 00:00:02.000] One two.\n"
                              u"[00:00:02.000 --> 00:00:04.000] Three four.\n"
                              u"[00:00:04.000 --> 00:00:06.000] Five six.\n"
                              u"[00:00:06.000 --> 00:00:08.000] Seven eight.\n"_s;
        note->setRawText(text);
        note->setText(text);
        note->setRawTimestampedText(lines);
        note->setTimestampedText(lines);
        note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 2},
                                                 {QUuid::createUuid(), u"S2"_s, 2, 4},
                                                 {QUuid::createUuid(), u"S1"_s, 4, 6},
                                                 {QUuid::createUuid(), fourth, 6, 8}});
        return loadOne(note);
    }

    SpeakerChipEdits& show(std::shared_ptr<Message> note, bool withMerge = true, bool withRelabel = true) {
        shown = note;
        view = std::make_unique<SpeakerTranscriptViewModel>(
            SpeakerTranscriptViewModel::Services{alignment, &clock}, note);
        tester = std::make_unique<QAbstractItemModelTester>(view.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        SpeakerChipEdits& edits = *view->chipEdits();
        SpeakerChipEdits::Host host;
        host.onRename = [this](const QString& id, const QString& name) {
            return counted(parts.manager.renameSpeaker(shown, notes, id, name));
        };
        if (withMerge) {
            host.onMergeSpeaker = [this](const QString& id, const QString& into) {
                return counted(parts.manager.mergeSpeakers(shown, notes, alignment, id, into));
            };
        }
        const auto undoable = [this](const SpeakerEditUndo& undo) { undos.append(undo); };
        if (withRelabel) {
            host.onRelabel = [this](const QList<DiarizationManagerAlignedSegment>& pieces, const QString& to) {
                return counted(parts.manager.applySpeakerMove(shown, notes, alignment, pieces, to));
            };
            // An assignment is a move of the view's own.
            view->speakerMoves()->setHost({host.onRelabel, undoable});
        }
        host.onSpeakerEditUndoable = undoable;
        edits.setHost(std::move(host));
        view->appeared();
        QCoreApplication::sendPostedEvents();
        return edits;
    }

    SpeakerChipEdits& renameFromChip(SpeakerChipEdits& edits, const QString& id, const QString& typed) {
        edits.beginChipRename(id);
        edits.setRenameBuffer(typed);
        edits.commitRename(id);
        settle();
        return edits;
    }

    QCoro::Task<bool> counted(QCoro::Task<bool> saving) { return saves.counted(std::move(saving)); }
    void settle() { ASSERT_TRUE(saves.settle()); }

    QStringList editLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[SpeakerEdit]"_s); });
        return lines;
    }
    QString noteId() const { return StoredJson::uuidText(shown->id()); }

    // Both the index's durable write and its plain fallback find the disk full.
    void fillDisk() {
        fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
        fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    }

    FakeClock clock;
    UnavailableSpeakerModelRuntime runtime;
    DiarizationManagerParts parts{runtime, std::nullopt};
    StateDiarizationNoteHost notes{*state, store};
    TurnSpeakerAlignment alignment;
    std::shared_ptr<Message> shown;
    std::unique_ptr<SpeakerTranscriptViewModel> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QList<SpeakerEditUndo> undos;
    AwaitedEditSaves saves;
};

} // namespace

TEST_F(SpeakerChipEditsTest, chipRenameStartsFromTheStoredNameAndSavesToDisk) {
    auto note = loadSpeakerNote();
    note->setSpeakerNames(Names{{u"S2"_s, u"Bea"_s}});
    SpeakerChipEdits& edits = show(note);
    EXPECT_TRUE(edits.canRename());
    edits.beginChipRename(u"S2"_s);
    EXPECT_EQ(edits.renameBuffer(), u"Bea"_s);
    EXPECT_EQ(edits.renamingChipSpeakerID(), u"S2"_s);
    EXPECT_EQ(edits.highlightedSpeakerID(), u"S2"_s);
    EXPECT_TRUE(edits.isRenaming());
    // A block's name tag starts the same rename, the field emptied for a
    // speaker without a name; its placeholder is the default label.
    edits.beginBlockRename(0);
    EXPECT_EQ(edits.renameBuffer(), QString());
    EXPECT_EQ(edits.renamingBlockID(), 0);
    EXPECT_EQ(edits.defaultLabel(u"S1"_s), u"Speaker 1"_s);

    edits.setRenameBuffer(u"  Ann <b>Lee</b>\n"_s);
    // A fast write would answer before the test looked.
    fixture.fileOps.holdOtherThreads();
    edits.commitRename(u"S1"_s);
    EXPECT_TRUE(edits.isRenaming()) << "open until the index has answered";
    EXPECT_TRUE(undos.isEmpty());
    fixture.fileOps.releaseOtherThreads();
    settle();
    EXPECT_FALSE(edits.isRenaming());
    const Names expected{{u"S1"_s, u"Ann <b>Lee</b>"_s}, {u"S2"_s, u"Bea"_s}};
    EXPECT_EQ(onDisk(note->id())->speakerNames(), expected);
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(undos[0].kind, (Kind{Kind::Case::renamed, u"Ann <b>Lee</b>"_s}));
    EXPECT_EQ(edits.speakerLabel(u"S1"_s), u"Ann <b>Lee</b>"_s);
}

// Saving what is stored (even with spaces around it) writes nothing; an
// empty field removes a stored name, and the record carries the label the
// speaker falls back to; an empty field over no name records nothing.
TEST_F(SpeakerChipEditsTest, storedNameEmptyFieldAndNoNameCases) {
    struct Case {
        const char* what;
        std::optional<Names> stored;
        QString typed;
        std::optional<Names> after;
        std::optional<QString> recordLabel;
    };
    const QList<Case> cases{
        {"stored name with spaces", Names{{u"S1"_s, u"Ann"_s}}, u"  Ann  "_s, Names{{u"S1"_s, u"Ann"_s}}, {}},
        {"empty field removes", Names{{u"S1"_s, u"Ann"_s}}, u"   "_s, std::nullopt, u"Speaker 1"_s},
        {"empty field, no name", std::nullopt, QString(), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undos.clear();
        auto note = loadSpeakerNote();
        note->setSpeakerNames(c.stored);
        ASSERT_TRUE(runTask(notes.saveMessagesAwaited()));
        SpeakerChipEdits& edits = renameFromChip(show(note), u"S1"_s, c.typed);
        EXPECT_FALSE(edits.isRenaming());
        EXPECT_EQ(onDisk(note->id())->speakerNames(), c.after);
        if (c.recordLabel) {
            ASSERT_EQ(undos.size(), 1);
            EXPECT_EQ(undos[0].kind, (Kind{Kind::Case::renamed, *c.recordLabel}));
        } else {
            EXPECT_TRUE(undos.isEmpty());
        }
    }
}

// A full disk: the manager puts the names back, the popover stays open with
// the typed text, nothing is handed on to undo, one line is logged.
TEST_F(SpeakerChipEditsTest, fullDiskKeepsThePopoverOpenWithoutARecord) {
    auto note = loadSpeakerNote();
    SpeakerChipEdits& edits = show(note);
    edits.beginChipRename(u"S1"_s);
    edits.setRenameBuffer(u"Ann"_s);
    fillDisk();
    edits.commitRename(u"S1"_s);
    settle();
    EXPECT_EQ(edits.renamingChipSpeakerID(), u"S1"_s);
    EXPECT_EQ(edits.renameBuffer(), u"Ann"_s);
    EXPECT_TRUE(undos.isEmpty());
    EXPECT_EQ(note->speakerNames(), std::nullopt);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), std::nullopt);
    EXPECT_EQ(editLines(), QStringList{u"[SpeakerEdit] Could not persist speaker name for message "_s + noteId()});
}

// Another speaker's label typed in another case or without its accents
// merges into that speaker once the popover has closed; the name typed is
// never stored. One piece still reads "1 segments".
TEST_F(SpeakerChipEditsTest, anotherSpeakersLabelMergesAfterThePopoverClosed) {
    struct Case {
        const char* what;
        QString renamed;
        QString typed;
        QString into;
        int pieces;
        QString label;
    };
    const QList<Case> cases{
        {"accents dropped", u"S1"_s, u"zoe"_s, u"S2"_s, 2, u"Zoë"_s},
        {"other case, one piece", u"S2"_s, u"SPEAKER 1"_s, u"S1"_s, 1, u"Speaker 1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undos.clear();
        log.clear();
        auto note = loadSpeakerNote();
        note->setSpeakerNames(Names{{u"S2"_s, u"Zoë"_s}});
        ASSERT_TRUE(runTask(notes.saveMessagesAwaited()));
        SpeakerChipEdits& edits = show(note);
        QObject popup;
        edits.renameMerge()->setPopoverWindow(&popup);
        renameFromChip(edits, c.renamed, c.typed);
        // The popover closes first; nothing is written under it.
        EXPECT_FALSE(edits.isRenaming());
        EXPECT_TRUE(edits.renameMerge()->isPending());
        EXPECT_EQ(note->speakerLabelOverrides(), std::nullopt);
        // A second pick while the first waits is ignored.
        EXPECT_EQ(edits.requestSpeakerMerge(c.into, c.renamed), SpeakerChipEdits::MergeRequest::busy);

        edits.renameMerge()->popoverDidClose();
        settle();
        EXPECT_FALSE(view->chipSpeakerIDs().contains(c.renamed));
        EXPECT_TRUE(onDisk(note->id())->speakerLabelOverrides().has_value());
        EXPECT_EQ(onDisk(note->id())->speakerNames(), (Names{{u"S2"_s, u"Zoë"_s}}));
        ASSERT_EQ(undos.size(), 1);
        EXPECT_EQ(undos[0].kind, (Kind{Kind::Case::merged, c.label}));
        EXPECT_EQ(editLines(), QStringList{u"[SpeakerEdit] Merged "_s + QString::number(c.pieces) +
                                           u" segments of "_s + c.renamed + u" into "_s + c.into +
                                           u" for message "_s + noteId()});
        // The fallback finds nothing left to run.
        clock.advance(std::chrono::milliseconds(400));
        EXPECT_EQ(undos.size(), 1);
    }
}

// Without a merge of its own and with no way to move the pieces, the
// typed label of another speaker is refused with a beep; the popover stays.
TEST_F(SpeakerChipEditsTest, refusedMergeBeepsAndKeepsThePopover) {
    auto note = loadSpeakerNote();
    SpeakerChipEdits& edits = show(note, false, false);
    int beeps = 0;
    // The view's own beep is the system's; this one counts.
    SpeakerChipEdits counting(SpeakerChipEdits::Services{clock, [&] { ++beeps; }}, *view, note);
    SpeakerChipEdits::Host host;
    host.onRename = [this](const QString& id, const QString& name) {
        return counted(parts.manager.renameSpeaker(shown, notes, id, name));
    };
    counting.setHost(host);
    EXPECT_FALSE(counting.canMergeSpeaker(u"S1"_s));
    renameFromChip(counting, u"S1"_s, u"speaker 2"_s);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(counting.renamingChipSpeakerID(), u"S1"_s);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), std::nullopt);
    EXPECT_EQ(editLines(), QStringList{u"[SpeakerEdit] Rename to another speaker's name refused for message "_s +
                                       noteId() + u" (merge not available: shared key)"_s});
    EXPECT_FALSE(edits.isRenaming());
}

// The "Same person as" list leaves out the speaker itself, the local user
// and the uncertain remote speech, and is empty for the local user.
TEST_F(SpeakerChipEditsTest, mergeCandidatesAndChips) {
    auto note = loadSpeakerNote();
    SpeakerChipEdits& edits = show(note);
    EXPECT_EQ(view->chipSpeakerIDs(), (QStringList{u"S1"_s, u"S2"_s, u"__mq_me"_s}));
    EXPECT_EQ(edits.mergeCandidates(u"S1"_s), QStringList{u"S2"_s});
    EXPECT_EQ(edits.mergeCandidates(u"S2"_s), QStringList{u"S1"_s});
    EXPECT_EQ(edits.mergeCandidates(u"__mq_me"_s), QStringList());
    EXPECT_EQ(edits.speakerColorIndex(u"__mq_me"_s), -2);

    // A row of the list merges after the popover closed.
    edits.beginChipRename(u"S2"_s);
    edits.chooseMergeTarget(u"S2"_s, u"S1"_s);
    EXPECT_FALSE(edits.isRenaming());
    edits.renameMerge()->popoverDidClose();
    settle();
    EXPECT_EQ(view->chipSpeakerIDs(), (QStringList{u"S1"_s, u"__mq_me"_s}));
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(undos[0].kind, (Kind{Kind::Case::merged, u"Speaker 1"_s}));

    // The toast's undo puts the speaker back, on disk and in the chips.
    EXPECT_EQ(runTask(SpeakerEditUndo::restore(undos[0], note, notes, parts.manager)),
              SpeakerEditUndo::RestoreOutcome::restored);
    EXPECT_EQ(onDisk(note->id())->speakerLabelOverrides(), std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->chipSpeakerIDs(), (QStringList{u"S1"_s, u"S2"_s, u"__mq_me"_s}));
}

// Blocked edits disable the chips and close an open popover unsaved.
TEST_F(SpeakerChipEditsTest, blockedEditsCloseAndRefuse) {
    auto note = loadSpeakerNote();
    SpeakerChipEdits& edits = show(note);
    edits.beginChipRename(u"S1"_s);
    edits.setRenameBuffer(u"Ann"_s);
    view->setEditsBlocked(true);
    EXPECT_FALSE(edits.isRenaming());
    EXPECT_FALSE(edits.canRename());
    edits.beginChipRename(u"S1"_s);
    edits.beginBlockRename(0);
    EXPECT_FALSE(edits.isRenaming());
    edits.commitRename(u"S1"_s);
    EXPECT_EQ(onDisk(note->id())->speakerNames(), std::nullopt);
    EXPECT_EQ(editLines(), QStringList{u"[SpeakerEdit] Rename not available for message "_s + noteId() +
                                       u" (edits blocked)"_s});
}

// Uncertain remote speech handed to a known speaker (the local user among
// them) once the popover has closed; two quick picks move once.
TEST_F(SpeakerChipEditsTest, uncertainRemoteBlockAssignedAfterThePopoverClosed) {
    auto note = loadSpeakerNote(u"__mq_others"_s);
    SpeakerChipEdits& edits = show(note);
    const qint64 others = view->blocks().last().id;
    ASSERT_EQ(view->blocks().last().speakerId, u"__mq_others"_s);
    EXPECT_FALSE(view->chipSpeakerIDs().contains(u"__mq_others"_s));
    EXPECT_EQ(edits.assignableSpeakerIDs(), (QStringList{u"S1"_s, u"S2"_s}));
    EXPECT_TRUE(edits.showsAssignButton(others));
    EXPECT_FALSE(edits.showsAssignButton(0));
    EXPECT_TRUE(edits.canAssignBlock(others));

    edits.beginUncertainAssignment(others);
    EXPECT_EQ(edits.assigningOthersBlockID(), others);
    edits.assignUncertainBlock(others, u"S2"_s);
    edits.assignUncertainBlock(others, u"S1"_s);
    EXPECT_EQ(edits.assigningOthersBlockID(), std::nullopt);
    EXPECT_EQ(note->speakerLabelOverrides(), std::nullopt);
    edits.othersAssignment()->popoverDidClose();
    clock.advance(std::chrono::milliseconds(400));
    settle();
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(undos[0].kind, (Kind{Kind::Case::moved, u"Speaker 2"_s}));
    const std::optional<QList<SpeakerLabelOverride>> stored = onDisk(note->id())->speakerLabelOverrides();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->constFirst().speakerId, u"S2"_s);
    EXPECT_EQ(view->blocks().last().speakerId, u"S2"_s);

    // Blocked edits: the button shows but does not open.
    auto blocked = loadSpeakerNote(u"__mq_others"_s);
    SpeakerChipEdits& second = show(blocked);
    view->setEditsBlocked(true);
    const qint64 last = view->blocks().last().id;
    EXPECT_TRUE(second.showsAssignButton(last));
    EXPECT_FALSE(second.canAssignBlock(last));
    second.beginUncertainAssignment(last);
    EXPECT_EQ(second.assigningOthersBlockID(), std::nullopt);
    // Without a move there is no button at all.
    show(blocked, true, false);
    EXPECT_FALSE(view->chipEdits()->showsAssignButton(last));
}
