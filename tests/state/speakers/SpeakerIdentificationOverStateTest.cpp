// Speaker identification end to end over the app-wide state: the timestamp
// preparation through the real dispatch, the run on the toy speaker model and
// the speaker edits, each through the real adapter onto a real library store,
// checked in memory and in the library as a new start reads it from disk.
#include "state/speakers/StateDiarizationNoteHost.h"

#include "core/StoredJson.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "speakers/DiarizationManager.h"
#include "speakers/SpeakerTimestampPreparation.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "speakers/manager/DiarizationManagerFixture.h"
#include "speakers/manager/ToneFiles.h"
#include "state/dispatch/DispatchState.h"
#include "state/library/meetingedits/MeetingEditsFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kOverStateArchivePath = u"/DiarizerNemotron3-c128w8a8-20261102.zip";


// The speaker each piece shows, in transcript order.
QStringList overStateShownSpeakers(const Message& note) {
    const QList<DiarizationManagerAlignedSegment> pieces =
        TurnSpeakerAlignment().buildSpeakerBlocks(note.timestampedText().value_or(QString()),
                                                  note.speakerTurns().value_or(QList<SpeakerTurn>()),
                                                  note.speakerSegments(), note.speakerLabelOverrides(),
                                                  note.rawTimestampedTextIfEdited());
    QStringList speakers;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        speakers.append(piece.speakerId.value_or(u"-"_s));
    return speakers;
}

// The note's row as the index on disk holds it, before any reading rule.
QJsonObject overStateStoredRow(const QByteArray& index, const QUuid& id) {
    for (const QJsonValue& row : QJsonDocument::fromJson(index).array()) {
        if (QUuid::fromString(row.toObject().value(u"id"_s).toString()) == id)
            return row.toObject();
    }
    return {};
}

// Drives a run the test does not wait for, and keeps its answer.
QCoro::Task<> overStateDrive(QCoro::Task<bool> run, std::optional<bool>* answer) {
    *answer = co_await std::move(run);
}

// The state on a real library store in a fixture home, the adapter over it
// and a real meeting store, and a manager over the real model store, gate
// and normaliser running the toy speaker model served over loopback TLS.
class SpeakerIdentificationOverState : public MeetingEditsTest {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"zip"_s, u"unzip"_s, u"sox"_s}));
        const Nemotron3ModelSpec spec = serveToySpeakerModel(dir, server, kOverStateArchivePath.toString());
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        parts = std::make_unique<DiarizationManagerParts>(runtime, spec, options);
        QObject::connect(&manager(), &DiarizationManager::stateChanged, &manager(), [this] {
            if (onState)
                onState(manager().state());
        });
    }

    DiarizationManager& manager() { return parts->manager; }

    // Two tone speakers (see writeTwoToneSpeakers) in the library's audio folder.
    QString toneSpeakers() {
        const QString path = library() + u"/Audio/Recorded/two-voices.wav"_s;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeTwoToneSpeakers(dir.file(u"tone-"_s), path));
        return path;
    }

    // An ordinary recorded note over the two-tone audio, listed in the
    // library and written to its index.
    std::shared_ptr<Message> loadToneNote() {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 09:00"_s, 1'798'621'200.0,
                                              MessageSourceType::recorded, std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(toneSpeakers()).toString(QUrl::FullyEncoded));
        note->setRawText(kTwoToneSpeakersText);
        note->setText(kTwoToneSpeakersText);
        note->setRawTimestampedText(kTwoToneSpeakersLines);
        note->setTimestampedText(kTwoToneSpeakersLines);
        return loadOne(note);
    }

    bool identify(const std::shared_ptr<Message>& note) {
        return runTask(manager().identifySpeakers(note, host, std::nullopt, true));
    }

    // The note after a run that found both voices, saved.
    std::shared_ptr<Message> identifiedToneNote() {
        const std::shared_ptr<Message> note = loadToneNote();
        EXPECT_TRUE(identify(note));
        EXPECT_EQ(overStateShownSpeakers(*note), (QStringList{u"S1"_s, u"S2"_s}));
        return note;
    }

    int modelLoads() { return runtime.count(ToySpeakerModelRuntime::Call::Kind::load); }

    TempDir dir;
    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    ToySpeakerModelRuntime runtime;
    std::unique_ptr<DiarizationManagerParts> parts;
    std::function<void(const DiarizationManagerState&)> onState;
    StateDiarizationNoteHost host{*state, store};
};

} // namespace

// A meeting note without timed lines gets its manifest's through the
// dispatch; an edited one gets them in its edited wording from the state's
// own projection. Both fields reach the index. A save that fails leaves
// memory and disk as they were.
TEST_F(SpeakerIdentificationOverState, preparesTimestampsFromTheMeetingManifestAndStoresThem) {
    using Segment = RecoveredMeetingTranscript::Segment;
    RecoveredMeetingTranscript manifest;
    manifest.segments = {{Segment::Speaker::me, std::nullopt, 1.0, 3.0, u"Good morning to all."_s},
                         {Segment::Speaker::remote, std::nullopt, 4.0, 6.0, u"Morning, thanks for joining."_s}};
    const QString recovered = u"[00:00:01.000 --> 00:00:03.000]  Good morning to all.\n"
                              u"[00:00:04.000 --> 00:00:06.000]  Morning, thanks for joining."_s;
    const auto meetingWithoutLines = [&](const std::optional<QString>& edit) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-29 09:00"_s, 1'798'534'800.0,
                                              MessageSourceType::meeting, std::nullopt);
        const QUuid session = QUuid::createUuid();
        note->setMeetingSessionID(session);
        const QString folder = sessionFolder(session.toString(QUuid::WithoutBraces));
        note->setAudioFileURLString(QUrl::fromLocalFile(folder + u"/combined.m4a"_s).toString(QUrl::FullyEncoded));
        note->setRawText(kTwoToneSpeakersText);
        note->setText(edit.value_or(kTwoToneSpeakersText));
        note->setEditedText(edit);
        harness.meetingTranscripts.sessionFolders.insert(session, folder);
        harness.meetingTranscripts.manifests.insert(folder, manifest);
        return note;
    };
    struct Case {
        const char* name;
        std::optional<QString> edit;
        QString timestampedText;
    };
    const Case cases[] = {
        {"as recognised", std::nullopt, recovered},
        {"edited", u"Good evening to all. Morning, thanks for joining."_s,
         u"[00:00:01.000 --> 00:00:03.000] Good evening to all.\n"
         u"[00:00:04.000 --> 00:00:06.000] Morning, thanks for joining.\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = loadOne(meetingWithoutLines(c.edit));
        ASSERT_TRUE(needsSpeakerTimestampRebuild(*note));

        // The save fails first: nothing of the rebuild stays.
        const QByteArray before = indexBytes();
        failNextLibrarySave();
        EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::saveFailed);
        EXPECT_EQ(note->timestampedText(), std::nullopt);
        EXPECT_EQ(note->rawTimestampedText(), std::nullopt);
        EXPECT_EQ(indexBytes(), before);

        EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::ready);
        EXPECT_EQ(note->timestampedText(), c.timestampedText);
        EXPECT_EQ(note->rawTimestampedText(), recovered);
        EXPECT_EQ(harness.transcriptionGate.queuedCount(), 0) << "a meeting's lines need no engine";

        reloadLibraryFromDisk();
        const std::shared_ptr<Message> reloaded = listed(note->id());
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(reloaded->timestampedText(), c.timestampedText);
        EXPECT_EQ(reloaded->rawTimestampedText(), recovered);
        EXPECT_EQ(reloaded->editedText(), c.edit);
        EXPECT_FALSE(needsSpeakerTimestampRebuild(*reloaded));
    }
}

// Timed lines that are only blanks and line breaks are no lines: the
// dispatch looks further, to the meeting's manifest here, instead of handing
// the blanks back as the note's own, which would fail every preparation of
// such a note without any attempt at its audio.
TEST_F(SpeakerIdentificationOverState, preparesTimestampsForANoteWhoseLinesAreBlank) {
    using Segment = RecoveredMeetingTranscript::Segment;
    RecoveredMeetingTranscript manifest;
    manifest.segments = {{Segment::Speaker::me, std::nullopt, 1.0, 3.0, u"Good morning to all."_s}};
    auto made = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-29 09:00"_s, 1'798'534'800.0,
                                          MessageSourceType::meeting, std::nullopt);
    const QUuid session = QUuid::createUuid();
    made->setMeetingSessionID(session);
    const QString folder = sessionFolder(u"blank"_s);
    made->setAudioFileURLString(QUrl::fromLocalFile(folder + u"/combined.m4a"_s).toString(QUrl::FullyEncoded));
    made->setRawText(u"Good morning to all."_s);
    made->setText(u"Good morning to all."_s);
    made->setTimestampedText(u" \n\t"_s);
    made->setRawTimestampedText(u" \n\t"_s);
    harness.meetingTranscripts.sessionFolders.insert(session, folder);
    harness.meetingTranscripts.manifests.insert(folder, manifest);
    const std::shared_ptr<Message> note = loadOne(made);
    ASSERT_TRUE(needsSpeakerTimestampRebuild(*note));

    EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::ready);
    const QString lines = u"[00:00:01.000 --> 00:00:03.000]  Good morning to all."_s;
    EXPECT_EQ(note->timestampedText(), lines);
    EXPECT_EQ(note->rawTimestampedText(), u" \n\t"_s) << "a raw text present is kept";
    reloadLibraryFromDisk();
    EXPECT_EQ(listed(note->id())->timestampedText(), lines);

    // An ordinary note with blank lines is transcribed again: with no engine
    // loaded here the gated run answers none, so the preparation fails and
    // leaves the note as it was.
    auto ordinary = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 09:00"_s, 1'798'621'200.0,
                                              MessageSourceType::recorded, std::nullopt);
    ordinary->setAudioFileURLString(QUrl::fromLocalFile(folder + u"/combined.m4a"_s).toString(QUrl::FullyEncoded));
    ordinary->setText(u"Good morning to all."_s);
    ordinary->setTimestampedText(u"\n"_s);
    const std::shared_ptr<Message> listedOrdinary = loadOne(ordinary);
    log.clear();
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(listedOrdinary)), std::nullopt);
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=timestamp-recovery "_s), 1);
    EXPECT_EQ(runTask(prepareSpeakerTimestamps(listedOrdinary, host)), SpeakerTimestampOutcome::rebuildFailed);
    EXPECT_EQ(listedOrdinary->timestampedText(), u"\n"_s);
}

// Two voices in the note's audio: both turns and the complete receipt are in
// the library a new start reads.
TEST_F(SpeakerIdentificationOverState, storesTheRunsResultInTheLibrary) {
    const std::shared_ptr<Message> note = loadToneNote();
    ASSERT_TRUE(identify(note));

    ASSERT_TRUE(note->speakerTurns());
    const QList<SpeakerTurn> turns = *note->speakerTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].speakerId, u"S1"_s);
    EXPECT_NEAR(turns[0].startTime, 1.0, 0.1);
    EXPECT_NEAR(turns[0].endTime, 3.0, 0.1);
    EXPECT_EQ(turns[1].speakerId, u"S2"_s);
    EXPECT_NEAR(turns[1].startTime, 4.0, 0.1);
    EXPECT_NEAR(turns[1].endTime, 6.0, 0.1);
    ASSERT_TRUE(note->diarizationRunReceipt());
    const DiarizationRunReceipt receipt = *note->diarizationRunReceipt();
    EXPECT_EQ(receipt.terminal, DiarizationRunReceipt::Terminal::complete);
    EXPECT_EQ(receipt.resultGeneration, 1u);
    EXPECT_EQ(receipt.finalTurnCount, 2);
    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());

    reloadLibraryFromDisk();
    const std::shared_ptr<Message> reloaded = listed(note->id());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, note);
    EXPECT_EQ(reloaded->speakerTurns(), turns);
    EXPECT_EQ(reloaded->speakerSegments(), std::nullopt);
    EXPECT_EQ(reloaded->diarizationRunReceipt(), receipt);
    EXPECT_EQ(reloaded->diarizationLastAttemptReceipt(), receipt);
    EXPECT_TRUE(reloaded->diarizationRunReceipt()->isValidStoredResult());
    EXPECT_TRUE(reloaded->hasSpeakerAttribution());
    EXPECT_EQ(overStateShownSpeakers(*reloaded), (QStringList{u"S1"_s, u"S2"_s}));
}

// F1: the receipt cannot be written, so nothing runs, and the note is as it
// was in memory and on disk.
TEST_F(SpeakerIdentificationOverState, runsNothingWhenTheReceiptCannotBeWritten) {
    const std::shared_ptr<Message> note = loadToneNote();
    const QByteArray before = indexBytes();
    failNextLibrarySave();

    EXPECT_FALSE(identify(note));
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"Could not save speaker detection state"_s));
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    EXPECT_EQ(modelLoads(), 0);
    EXPECT_EQ(server.requestCount(kOverStateArchivePath.toString()), 0);
    EXPECT_EQ(manager().activeMessageID(), std::nullopt);
    EXPECT_EQ(indexBytes(), before);

    reloadLibraryFromDisk();
    EXPECT_EQ(listed(note->id())->diarizationLastAttemptReceipt(), std::nullopt);
}

// F2: the result cannot be written. The speaker fields go back in memory;
// the library keeps the receipt written before inference, still in
// progress, and the transcript edit the user saved while the run went on
// stays, in memory and on disk.
TEST_F(SpeakerIdentificationOverState, keepsTheInProgressReceiptAndAMidRunEditWhenTheResultCannotBeWritten) {
    const std::shared_ptr<Message> note = identifiedToneNote();
    const DiarizationRunReceipt earlier = *note->diarizationRunReceipt();
    const QList<SpeakerTurn> turnsBefore = *note->speakerTurns();
    ASSERT_TRUE(runTask(host.saveMessagesAwaited()));
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
    ASSERT_TRUE(runTask(host.saveMessagesAwaited()));
    const QString edit = u"Good evening to all. Morning, thanks for joining."_s;
    bool edited = false;
    onState = [&](const DiarizationManagerState& shown) {
        if (shown == DiarizationManagerState::diarizing(0.0))
            edited = state->library().saveTranscriptEdit(*note, edit);
        else if (shown == DiarizationManagerState::diarizing(0.95))
            failNextLibrarySave();
    };

    EXPECT_FALSE(identify(note));
    EXPECT_TRUE(edited);
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"Could not save speaker detection result"_s));
    EXPECT_EQ(note->diarizationRunReceipt(), earlier);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), earlier);
    EXPECT_EQ(note->speakerTurns(), turnsBefore);
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}));
    EXPECT_EQ(note->editedText(), edit);
    EXPECT_EQ(note->text(), edit);
    const std::optional<QString> editedLines = note->timestampedText();
    ASSERT_TRUE(editedLines);
    EXPECT_TRUE(editedLines->contains(u"Good evening to all."_s));
    EXPECT_EQ(manager().activeMessageID(), std::nullopt);

    // The index holds the attempt as it was written before inference.
    const QJsonObject storedAttempt = overStateStoredRow(indexBytes(), note->id())
                                          .value(u"diarizationLastAttemptReceipt"_s)
                                          .toObject();
    EXPECT_EQ(storedAttempt.value(u"terminal"_s).toString(), u"inProgress"_s);
    EXPECT_EQ(storedAttempt.value(u"generation"_s).toInteger(), qint64(earlier.generation + 1));
    EXPECT_FALSE(storedAttempt.contains(u"resultGeneration"_s));

    // A new start reads it as a run the process did not live to finish; the
    // stored result is the earlier run's.
    reloadLibraryFromDisk();
    const std::shared_ptr<Message> reloaded = listed(note->id());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->diarizationRunReceipt(), earlier);
    ASSERT_TRUE(reloaded->diarizationLastAttemptReceipt());
    const DiarizationRunReceipt& attempt = *reloaded->diarizationLastAttemptReceipt();
    EXPECT_EQ(attempt.terminal, DiarizationRunReceipt::Terminal::interrupted);
    EXPECT_EQ(attempt.failureReason, DiarizationRunReceipt::FailureReason::processInterrupted);
    EXPECT_EQ(attempt.generation, earlier.generation + 1);
    EXPECT_EQ(reloaded->speakerTurns(), turnsBefore);
    EXPECT_EQ(reloaded->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}));
    EXPECT_EQ(reloaded->editedText(), edit);
    EXPECT_EQ(reloaded->text(), edit);
    EXPECT_EQ(reloaded->timestampedText(), editedLines);
}

// A quit while the result's save is still on the persistence queue: the
// termination flush comes after that write and writes every note itself, so
// the result is in the library a new start reads; the run ends as saved once
// its own save answers.
TEST_F(SpeakerIdentificationOverState, theQuitWritesAResultWhoseSaveIsStillInFlight) {
    const std::shared_ptr<Message> note = loadToneNote();
    onState = [&](const DiarizationManagerState& shown) {
        if (shown == DiarizationManagerState::diarizing(0.95))
            fixture.fileOps.holdOtherThreads();
    };
    std::optional<bool> identified;
    QCoro::Task<> running = overStateDrive(manager().identifySpeakers(note, host, std::nullopt, true), &identified);
    ASSERT_TRUE(spinUntil([&] { return fixture.fileOps.isOtherThreadHeld(); }));
    EXPECT_EQ(identified, std::nullopt);
    ASSERT_TRUE(note->speakerTurns());
    const QList<SpeakerTurn> turns = *note->speakerTurns();
    const std::optional<DiarizationRunReceipt> receipt = note->diarizationRunReceipt();
    ASSERT_TRUE(receipt);

    fixture.fileOps.releaseOtherThreads();
    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);
    const std::shared_ptr<Message> stored = onDisk(note->id());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->speakerTurns(), turns);
    EXPECT_EQ(stored->diarizationRunReceipt(), receipt);
    EXPECT_EQ(stored->diarizationLastAttemptReceipt(), receipt);

    ASSERT_TRUE(spinUntil([&] { return identified.has_value(); }));
    EXPECT_EQ(identified, true);
    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());
    EXPECT_EQ(manager().activeMessageID(), std::nullopt);
}

// The three edits on a note whose speakers were found: each reaches the
// library; one whose save fails leaves memory and disk as they were; none is
// made while the note is being transcribed.
TEST_F(SpeakerIdentificationOverState, storesTheSpeakerEditsAndLeavesAFailedOneUnwritten) {
    const std::shared_ptr<Message> note = identifiedToneNote();
    const TurnSpeakerAlignment alignment;

    ASSERT_TRUE(runTask(manager().renameSpeaker(note, host, u"S2"_s, u" Bea \n"_s)));
    const QList<DiarizationManagerAlignedSegment> pieces = alignment.buildSpeakerBlocks(
        *note->timestampedText(), *note->speakerTurns(), note->speakerSegments(), note->speakerLabelOverrides(),
        note->rawTimestampedTextIfEdited());
    ASSERT_EQ(pieces.size(), 2);
    ASSERT_TRUE(runTask(manager().applySpeakerMove(note, host, alignment, {pieces[0]}, u"S2"_s)));
    EXPECT_EQ(overStateShownSpeakers(*note), (QStringList{u"S2"_s, u"S2"_s}));

    reloadLibraryFromDisk();
    std::shared_ptr<Message> reloaded = listed(note->id());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->speakerNames(), (QMap<QString, QString>{{u"S2"_s, u"Bea"_s}}));
    EXPECT_EQ(overStateShownSpeakers(*reloaded), (QStringList{u"S2"_s, u"S2"_s}));

    // Each edit whose save fails: the note as before, the index untouched.
    struct Case {
        const char* name;
        std::function<bool(const std::shared_ptr<Message>&)> edit;
    };
    const Case failing[] = {
        {"rename", [&](const std::shared_ptr<Message>& edited) { return runTask(manager().renameSpeaker(edited, host, u"S2"_s, u"Cleo"_s)); }},
        {"merge",
         [&](const std::shared_ptr<Message>& edited) { return runTask(manager().mergeSpeakers(edited, host, alignment, u"S2"_s, u"S1"_s)); }},
        {"move",
         [&](const std::shared_ptr<Message>& edited) {
             const QList<DiarizationManagerAlignedSegment> shown = alignment.buildSpeakerBlocks(
                 *edited->timestampedText(), *edited->speakerTurns(), edited->speakerSegments(),
                 edited->speakerLabelOverrides(), edited->rawTimestampedTextIfEdited());
             // Without a second piece there is nothing to move, and the case fails.
             return shown.size() < 2 || runTask(manager().applySpeakerMove(edited, host, alignment, {shown[1]}, u"S1"_s));
         }},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        const QByteArray before = indexBytes();
        const std::optional<QMap<QString, QString>> names = reloaded->speakerNames();
        const std::optional<QList<SpeakerLabelOverride>> overrides = reloaded->speakerLabelOverrides();
        failNextLibrarySave();
        EXPECT_FALSE(c.edit(reloaded));
        EXPECT_EQ(reloaded->speakerNames(), names);
        EXPECT_EQ(reloaded->speakerLabelOverrides(), overrides);
        EXPECT_EQ(indexBytes(), before);
    }

    // While the dispatch transcribes this very note, no edit is made.
    state->setCurrentTranscribingMessage(reloaded);
    const QByteArray before = indexBytes();
    EXPECT_FALSE(runTask(manager().renameSpeaker(reloaded, host, u"S1"_s, u"Ana"_s)));
    EXPECT_FALSE(runTask(manager().mergeSpeakers(reloaded, host, alignment, u"S2"_s, u"S1"_s)));
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Rename refused for message "_s + StoredJson::uuidText(reloaded->id())
                             + u": speaker identification or transcription in progress"_s));
    EXPECT_EQ(reloaded->speakerNames(), (QMap<QString, QString>{{u"S2"_s, u"Bea"_s}}));
    EXPECT_EQ(indexBytes(), before);
    state->setCurrentTranscribingMessage(nullptr);

    // The merge then reaches the library: every piece shows the target.
    ASSERT_TRUE(runTask(manager().mergeSpeakers(reloaded, host, alignment, u"S2"_s, u"S1"_s)));
    reloadLibraryFromDisk();
    reloaded = listed(note->id());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(overStateShownSpeakers(*reloaded), (QStringList{u"S1"_s, u"S1"_s}));
    EXPECT_EQ(reloaded->speakerNames(), (QMap<QString, QString>{{u"S2"_s, u"Bea"_s}})) << "a merge keeps the names";
    EXPECT_EQ(reloaded->speakerTurns(), note->speakerTurns());
}
