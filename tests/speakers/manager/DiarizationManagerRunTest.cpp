/*
 * Drives whole speaker identification runs against a locally served model and notes held in
 * memory, and checks what each leaves on the note, in the state, in the log and on disk. A run
 * saves an in-progress receipt first, then installs or loads the model, makes the audio, waits for
 * the gate, runs the pass and saves the result. Failures are scripted at these points in turn, to
 * show which fields go back and what is released. Tests either block until the run ends or start
 * it and step it through held saves, the gate and a hand-moved clock. The last two tests look at
 * the progress reports, which reach the manager through the event queue.
 */
#include "speakers/DiarizationManager.h"

#include "DiarizationManagerFixture.h"
#include "ToneFiles.h"
#include "core/StoredJson.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "fakes/speakers/FakeDiarizationNoteHost.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/record/Message.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"
#include "speakers/DiarizationRunTexts.h"
#include "speakers/alignment/MeetingSpeakerRebuild.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both the path the archive is served under and the key its requests are counted by, so the two
// uses have to agree. A count of 0 then shows that a run never began its download.
constexpr QStringView kRunArchivePath = u"/DiarizerNemotron3-c128w8a8-20261102.zip";

// What a run started without waiting for it left.
struct StartedRun {
    // Stays empty when the run threw, so done with no result means an exception, while done with
    // false means a refusal or a reported failure.
    std::optional<bool> result;
    bool threw = false;
    // Set last on both paths, so a test that spins on it can read the other two fields straight
    // afterwards.
    bool done = false;
};

// Awaits the run and turns its ending into plain fields. Both parameters are taken by value: the
// coroutine frame then owns the run and a share of the outcome, and neither depends on the
// caller's stack once the first suspension has returned to the test.
QCoro::Task<> driveRun(QCoro::Task<bool> run, std::shared_ptr<StartedRun> outcome) {
    try {
        outcome->result = co_await std::move(run);
    } catch (const std::exception&) {
        // An exception is noted rather than passed on, because nobody awaits the driver and it
        // would otherwise go unseen by the test.
        outcome->threw = true;
    }
    outcome->done = true;
}

// A receipt as a run's start would write it, standing in for an earlier run with the given number.
// The operation ID is new on every call, so tests that compare receipts keep the one they stored
// instead of building it again.
DiarizationRunReceipt receiptOfGeneration(quint64 generation) {
    DiarizationRunReceipt::StartInputs inputs;
    inputs.operationID = QUuid::createUuid();
    inputs.generation = generation;
    inputs.createdAt = 1'000;
    inputs.sourceType = u"recorded"_s;
    return DiarizationRunReceipt::atRunStart(inputs);
}

// The label S9 is one the two-tone audio does not produce (its speakers come out as S1 and S2), so
// a turn left over from before cannot be mistaken for a new one. The turn's ID is new on every
// call, so a test that expects these turns back copies them from the note first.
QList<SpeakerTurn> earlierTurns() {
    return {SpeakerTurn{QUuid::createUuid(), u"S9"_s, 0.0, 1.0}};
}

// The toy model served as the program's archive, a manager over the real
// store, gate, normaliser and duration reader, and a host over notes in memory.
class DiarizationRun : public ::testing::Test {
protected:
    // Checks the external tools before anything is built, then serves the archive and makes the
    // manager that downloads from it. Nothing is installed yet, so the first run of a test that
    // gets as far as the model also pays for the download.
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"zip"_s, u"unzip"_s, u"sox"_s}));
        spec = serveToySpeakerModel(dir, server, kRunArchivePath.toString());
        ResumableTransferOptions options;
        // The server speaks TLS under its own authority, so the transfer has to be told to accept
        // it, or the download would fail on the certificate.
        options.extraCertificateAuthorities = server.certificateAuthorities();
        parts = std::make_unique<DiarizationManagerParts>(runtime, spec, options);
        // The projection shows the raw timed text as it is.
        host.onApplyProjection = [](Message& note) {
            // The fixed word "projected" marks that the projection ran. A note that went through a
            // run without it still reads "Hello there", the text it was added with.
            note.setTimestampedText(note.rawTimestampedText());
            note.setText(u"projected"_s);
        };
        // The manager is also the connection's context, so the connection ends with it. A test
        // that replaces the parts gets a manager without this recorder: its states and the hook
        // below then stay silent.
        QObject::connect(&manager(), &DiarizationManager::stateChanged, &manager(), [this] {
            states.push_back(manager().state());
            // The hook runs inside the signal, before the manager goes on from the change. A test
            // can therefore edit or delete the note at an exact step of the run instead of racing
            // it.
            if (onState)
                onState(manager().state());
        });
    }

    DiarizationManager& manager() { return parts->manager; }

    // Two tone speakers (see writeTwoToneSpeakers), or 7 s of silence.
    QString toneSpeakers(const QString& name, bool silent = false) {
        // The name becomes both the WAV file and the prefix of the files it is made from, so two
        // notes in one test need different names. It also turns up in the log, where "failing" is
        // reported as failing.wav.
        const QString path = dir.file(name + u".wav"_s);
        EXPECT_TRUE(writeTwoToneSpeakers(dir.file(name + u'-'), path, 16'000, 1, silent));
        return path;
    }

    // Without audio the note gets no reference at all, which is a different case from a reference
    // to a file that does not exist. The same object goes to the host and back to the test, so
    // changes made by a run are seen directly on the returned pointer.
    std::shared_ptr<Message> addNote(MessageSourceType source, const std::optional<QString>& audio) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 10:00"_s, 1'000.0, source,
                                              std::nullopt);
        if (audio)
            note->setAudioFileURLString(QUrl::fromLocalFile(*audio).toString());
        note->setText(u"Hello there"_s);
        host.add(note);
        return note;
    }

    // Blocks, turning the event loop, until the run has ended. With the defaults a note that
    // already has speakers is answered true without a run, so tests that start from earlier turns
    // and want a new result pass forceRerun.
    bool identify(const std::shared_ptr<Message>& note, std::optional<int> count = std::nullopt,
                  bool forceRerun = false) {
        return runTask(manager().identifySpeakers(note, host, count, forceRerun));
    }

    // Starts a run and returns at its first suspension. The task begins executing at once, so a
    // request that is refused before it has to wait is already done when this returns. The driver
    // is kept in the fixture so that its task lives as long as the test does.
    std::shared_ptr<StartedRun> start(const std::shared_ptr<Message>& note) {
        auto outcome = std::make_shared<StartedRun>();
        drivers.push_back(driveRun(manager().identifySpeakers(note, host, std::nullopt, false), outcome));
        return outcome;
    }

    // Asks for the hold taken by this manager for speaker detection, so a hold under another owner
    // or source does not count.
    bool sleepHeld() const {
        return parts->sleepHold.isActive(IdleSystemSleepHold::Source::speakerDetection, &parts->manager);
    }
    // Hidden and system entries are listed too, so a temporary dot file counts as left behind. A
    // folder that was never created lists as empty, which is why this also works for runs that end
    // before making audio.
    bool normalizedFilesLeft() const {
        return !QDir(parts->dir.file(u"private/Murmurscribe-NormalizedAudio-v1"_s))
                    .entryList(QDir::Files | QDir::Hidden | QDir::System)
                    .isEmpty();
    }
    // Every ending: no run in progress, the machine free to sleep, no audio
    // of the run left behind.
    void expectRunEnded() {
        // Checked after failures and successes alike, since a run takes these things step by step
        // and has to give back whatever it had taken by the time it ended.
        EXPECT_EQ(manager().activeMessageID(), std::nullopt);
        EXPECT_FALSE(manager().isRunning());
        EXPECT_FALSE(sleepHeld());
        EXPECT_FALSE(normalizedFilesLeft());
    }

    TempDir dir;
    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    Nemotron3ModelSpec spec;
    // Declared before the parts and so destroyed after them: the manager keeps loading models from
    // this runtime for as long as it exists.
    ToySpeakerModelRuntime runtime;
    std::unique_ptr<DiarizationManagerParts> parts;
    FakeDiarizationNoteHost host;
    // The states in the order they were signalled, which lets a test look at a phase that was
    // already over when the run returned.
    std::vector<DiarizationManagerState> states;
    std::function<void(const DiarizationManagerState&)> onState;
    std::vector<QCoro::Task<>> drivers;
    LogCapture log;
};

} // namespace

// Two tones, each a speaker: the turns change speaker where the tone does,
// the receipt records the whole run, and the user's earlier names and
// corrections go with the earlier result.
TEST_F(DiarizationRun, findsTwoToneSpeakersAndStoresTheResult) {
    const QString audio = toneSpeakers(u"note"_s);
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, audio);
    note->setSpeakerTurns(earlierTurns());
    note->setSpeakerNames(QMap<QString, QString>{{u"S9"_s, u"Ann"_s}});
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"speaker:S9"_s, u"S1"_s}});

    // The rerun has to be forced. The note starts with turns, and an unforced request would return
    // true with the earlier result still in place.
    ASSERT_TRUE(identify(note, std::nullopt, true));

    ASSERT_TRUE(note->speakerTurns());
    const QList<SpeakerTurn>& turns = *note->speakerTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].speakerId, u"S1"_s);
    // The tones sound from 1 to 3 s and from 4 to 6 s of a 7 s file. A tenth of a second is
    // allowed at each edge, as the model decides per frame and not per sample.
    EXPECT_NEAR(turns[0].startTime, 1.0, 0.1);
    EXPECT_NEAR(turns[0].endTime, 3.0, 0.1);
    EXPECT_EQ(turns[1].speakerId, u"S2"_s);
    EXPECT_NEAR(turns[1].startTime, 4.0, 0.1);
    EXPECT_NEAR(turns[1].endTime, 6.0, 0.1);
    EXPECT_EQ(note->speakerSegments(), std::nullopt);
    // The earlier name belonged to S9, which the new result does not have. Keeping names or
    // corrections across a rerun could attach them to a different voice that happens to get the
    // same label.
    EXPECT_EQ(note->speakerNames(), std::nullopt);
    EXPECT_EQ(note->speakerLabelOverrides(), std::nullopt);
    EXPECT_EQ(note->text(), u"Hello there"_s);

    ASSERT_TRUE(note->diarizationRunReceipt());
    const DiarizationRunReceipt& receipt = *note->diarizationRunReceipt();
    // After a success both receipts are the same. They part when a later run fails: the last
    // attempt then tells of the failure, while the run receipt stays with the result it describes.
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), receipt);
    // The note had no receipt before, so counting starts at 1, and the result belongs to the very
    // run that is recorded.
    EXPECT_EQ(receipt.generation, 1u);
    EXPECT_EQ(receipt.resultGeneration, 1u);
    EXPECT_TRUE(receipt.isValidStoredResult());
    EXPECT_EQ(receipt.sourceType, u"recorded"_s);
    EXPECT_EQ(receipt.mode, DiarizationRunReceipt::Mode::automatic);
    EXPECT_EQ(receipt.requestedSpeakerCount, std::nullopt);
    // With no count requested there is no counting method to name, and the outcome says "auto"
    // instead.
    EXPECT_EQ(receipt.speakerCountMethod, std::nullopt);
    EXPECT_EQ(receipt.speakerCountOutcome, u"auto"_s);
    EXPECT_EQ(receipt.rawClusterCount, 2);
    EXPECT_EQ(receipt.finalTurnCount, 2);
    EXPECT_EQ(receipt.finalSpeakerCount, 2);
    EXPECT_EQ(receipt.appVersion, u"1.2.3"_s);
    EXPECT_EQ(receipt.appBuild, u"45"_s);
    EXPECT_EQ(receipt.runtimeArchitecture, u"x86_64"_s);
    EXPECT_EQ(receipt.operatingSystemVersion, u"Debian GNU/Linux 12 (bookworm)"_s);
    // 24 GiB in bytes, 24 x 2^30 = 25,769,803,776. The literal is 64 bits wide because the shifted
    // value does not fit in 32.
    EXPECT_EQ(receipt.physicalMemoryBytes, 24ull << 30);
    EXPECT_EQ(receipt.sourceCommit, u"0123456789abcdef0123456789abcdef01234567"_s);
    EXPECT_EQ(receipt.sourceTree, u"fedcba9876543210fedcba9876543210fedcba98"_s);
    EXPECT_EQ(receipt.speechToolkitRevision, u"whisper.cpp@v1.7.6"_s);
    EXPECT_EQ(receipt.modelArchive, spec.archiveName);
    EXPECT_EQ(receipt.modelManifestSHA256, spec.manifestIdentity());
    EXPECT_EQ(receipt.inputByteCount, static_cast<quint64>(QFileInfo(audio).size()));
    ASSERT_TRUE(receipt.inputDurationSeconds);
    EXPECT_NEAR(*receipt.inputDurationSeconds, 7.0, 0.05);
    // Exactly 0 because the manager measures by the fixture's clock, which moves only when a test
    // advances it. The 0.00s in the log line below has the same cause.
    EXPECT_EQ(receipt.wallDurationSeconds, 0.0);

    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());
    EXPECT_EQ(manager().stateMessageID(), note->id());
    ASSERT_GE(states.size(), 3u);
    EXPECT_NE(std::find(states.begin(), states.end(), DiarizationManagerState::diarizing(0.0)), states.end());
    // The last state is idle, so the one before it is the end of the pass: full progress is shown
    // as 0.95 and the rest of the bar is left for storing the result.
    EXPECT_EQ(states.at(states.size() - 2), DiarizationManagerState::diarizing(0.95));
    // The receipt first, in progress; then the result.
    EXPECT_EQ(host.saveCount, 2);
    // Taking the hold and giving it up are separate calls, so more than one is needed for the hold
    // to have been used and ended.
    EXPECT_GT(parts->sleepHold.calls, 1);
    expectRunEnded();
    EXPECT_EQ(parts->gate.activeLease(), std::nullopt);

    // 7 s at 16,000 samples a second make the 112,000 samples in the line.
    EXPECT_EQ(log.countStartingWith(u"[Diarization] audio materialized: 112000 samples @ 16000Hz in 0.00s "
                                    "(mono source: FFmpeg reader)"_s),
              1);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] Nemotron 3 c128 8-bit split, units=all, "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] 2 turns, 2 speakers (hint: auto, engine: nemotron3, "_s), 1);
    EXPECT_TRUE(log.contains(u"[Diarization] released speaker-model audio for note.wav"_s));
}

// A requested count is asked of the post-processing and recorded as such;
// the generation follows the larger of the two earlier receipts.
TEST_F(DiarizationRun, recordsTheRequestedCountAndTheNextGeneration) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::imported, toneSpeakers(u"counted"_s));
    // The result is of generation 4 while the last attempt is of generation 6, as after two
    // attempts that gave no result. The next run has to be 7: counting on from the result would
    // give 5 and fall behind an attempt already recorded.
    note->setDiarizationRunReceipt(receiptOfGeneration(4));
    note->setDiarizationLastAttemptReceipt(receiptOfGeneration(6));

    ASSERT_TRUE(identify(note, 3));
    ASSERT_TRUE(note->diarizationRunReceipt());
    const DiarizationRunReceipt& receipt = *note->diarizationRunReceipt();
    EXPECT_EQ(receipt.generation, 7u);
    EXPECT_EQ(receipt.resultGeneration, 7u);
    EXPECT_EQ(receipt.sourceType, u"imported"_s);
    EXPECT_EQ(receipt.mode, DiarizationRunReceipt::Mode::exactCount);
    EXPECT_EQ(receipt.requestedSpeakerCount, 3);
    EXPECT_EQ(receipt.speakerCountMethod, u"activity"_s);
    // The audio has two tones and three speakers are asked for, so the counts are not fixed here.
    // The line is built from the receipt's own numbers, which shows that the log and the receipt
    // tell of the same result.
    EXPECT_EQ(log.countStartingWith(u"[Diarization] "_s + QString::number(*receipt.finalTurnCount) + u" turns, "_s
                                    + QString::number(*receipt.finalSpeakerCount)
                                    + u" speakers (hint: 3, engine: nemotron3, "_s),
              1);
    expectRunEnded();
}

// A note that already has speakers is answered at once; a note that is gone
// is ignored. Neither touches the state, the note or the library.
TEST_F(DiarizationRun, reusesAnExistingResultAndIgnoresAGoneNote) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"kept"_s));
    note->setSpeakerTurns(earlierTurns());
    // True although nothing ran: the answer means that the note has speakers, not that this call
    // found them.
    EXPECT_TRUE(identify(note));
    EXPECT_TRUE(log.contains(u"[Diarization] Reusing existing result for message "_s + StoredJson::uuidText(note->id())
                             + u"; re-run was not requested"_s));

    const std::shared_ptr<Message> recycled = addNote(MessageSourceType::recorded, toneSpeakers(u"gone"_s));
    recycled->setIsDeleted(true);
    // Forced, to show that asking for a rerun does not get past the deleted flag.
    EXPECT_FALSE(identify(recycled, std::nullopt, true));

    // Covers both calls above. A request answered without a run must not put its note on display,
    // or it would replace what the manager shows for another one.
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(manager().stateMessageID(), std::nullopt);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(recycled->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(host.saveCount, 0);
    EXPECT_EQ(parts->sleepHold.calls, 0);
}

// Each refusal shows its text on the note's behalf and changes nothing else:
// no receipt, no save, no run, no hold, no model work.
TEST_F(DiarizationRun, refusesWhatCannotGiveATrustworthyResult) {
    const QString audio = toneSpeakers(u"refused"_s);
    const QUuid session = QUuid::createUuid();
    // The host knows this session, with an empty transcript, so the first case is not refused for
    // an unknown meeting. The last case uses a new session ID that the host has no entry for.
    host.meetingTranscripts.insert(session, {});
    // The note is made by a function and not stored ready-made, because some cases also set a flag
    // on the host. That has to happen when the case's turn comes, not while the table is built.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Message>()> make;
        QString text;
    };
    const Case cases[] = {
        {"meeting with edits, checked before its missing audio",
         [&] {
             auto note = addNote(MessageSourceType::meeting, std::nullopt);
             note->setMeetingSessionID(session);
             note->setEditedText(u"changed"_s);
             return note;
         },
         kSpeakerMeetingRevertEdits.text()},
        {"edited ordinary note while another note transcribes",
         [&] {
             // The text expected is the busy one, so the note's edit, which would stop a meeting,
             // is not what the user is told about here.
             host.transcribing = true;
             auto note = addNote(MessageSourceType::recorded, audio);
             note->setEditedText(u"changed"_s);
             return note;
         },
         kSpeakerBusyTranscribing.text()},
        {"recording",
         [&] {
             host.recording = true;
             return addNote(MessageSourceType::fnQuick, audio);
         },
         kSpeakerBusyTranscribing.text()},
        {"audio file deleted",
         [&] { return addNote(MessageSourceType::recorded, dir.file(u"deleted.wav"_s)); }, kSpeakerNoAudio.text()},
        {"no audio reference", [&] { return addNote(MessageSourceType::recorded, std::nullopt); },
         kSpeakerNoAudio.text()},
        {"meeting without session", [&] { return addNote(MessageSourceType::meeting, audio); },
         kSpeakerMeetingManifestUnavailable.text()},
        {"meeting whose transcript is missing",
         [&] {
             auto note = addNote(MessageSourceType::meeting, audio);
             note->setMeetingSessionID(QUuid::createUuid());
             return note;
         },
         kSpeakerMeetingManifestUnavailable.text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the note is made: a flag left over from an earlier case would give the
        // busy text in place of the one expected.
        host.transcribing = false;
        host.recording = false;
        const std::shared_ptr<Message> note = c.make();
        EXPECT_FALSE(identify(note));
        // A refusal still names its note as the one the state is about, although no run was ever
        // active for it.
        EXPECT_EQ(manager().state(), DiarizationManagerState::failed(c.text));
        EXPECT_EQ(manager().stateMessageID(), note->id());
        EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
        EXPECT_EQ(note->speakerTurns(), std::nullopt);
    }
    EXPECT_EQ(host.saveCount, 0);
    EXPECT_EQ(parts->sleepHold.calls, 0);
    EXPECT_EQ(runtime.count(ToySpeakerModelRuntime::Call::Kind::load), 0);
    EXPECT_EQ(server.requestCount(kRunArchivePath.toString()), 0);
    expectRunEnded();
}

// As the program is built (no runtime, or no model build pinned), a run that
// passed every other check refuses with its own text before any receipt.
TEST_F(DiarizationRun, refusesAtOnceWhereTheSpeakerModelCannotRun) {
    UnavailableSpeakerModelRuntime unavailable;
    // The two rows each lack one thing: the first has a model build but no runtime, the second a
    // runtime but no build. Either lack is enough for the refusal. The runtime is held by
    // reference, so the unavailable one is declared ahead of the table.
    struct Case {
        const char* name;
        SpeakerModelRuntime& runtime;
        std::optional<Nemotron3ModelSpec> spec;
    };
    const Case cases[] = {
        {"unavailable runtime", unavailable, spec},
        {"no model build", runtime, std::nullopt},
    };
    const QString audio = toneSpeakers(u"program"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate manager for each case. The fixture's own one takes no part, so state, hold
        // and file calls are all read from this one.
        DiarizationManagerParts program(c.runtime, c.spec);
        const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, audio);
        EXPECT_FALSE(runTask(program.manager.identifySpeakers(note, host, std::nullopt, false)));
        EXPECT_EQ(program.manager.state(),
                  DiarizationManagerState::failed(u"Speaker identification is not available in this build"_s));
        EXPECT_EQ(program.manager.activeMessageID(), std::nullopt);
        EXPECT_EQ(program.sleepHold.calls, 0);
        EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
        // No file call at all: the refusal comes before the run looks for an installed model.
        EXPECT_TRUE(program.files.calls().empty());
        EXPECT_EQ(program.lastCheck.value(), u"not_checked"_s);
    }
    EXPECT_EQ(host.saveCount, 0);
    EXPECT_EQ(server.requestCount(kRunArchivePath.toString()), 0);
}

// F1: the receipt cannot be saved, so nothing runs and the note is as it was.
TEST_F(DiarizationRun, runsNothingWhenTheReceiptCannotBeSaved) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"unsaved"_s));
    const DiarizationRunReceipt earlier = receiptOfGeneration(2);
    note->setDiarizationLastAttemptReceipt(earlier);
    // The fake answers saves from this list in order, so the first save, the receipt's, is the one
    // that fails.
    host.saveResults = {false};

    EXPECT_FALSE(identify(note));
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"Could not save speaker detection state"_s));
    // The receipt is put on the note before it is saved. When the save fails the earlier one has
    // to come back, or the note would claim a run in progress that never took place.
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), earlier);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(host.saveCount, 1);
    EXPECT_EQ(runtime.count(ToySpeakerModelRuntime::Call::Kind::load), 0);
    EXPECT_EQ(server.requestCount(kRunArchivePath.toString()), 0);
    // The hold is taken before the receipt is saved, so this ending too has something to give up.
    // The check below sees that it did.
    EXPECT_GT(parts->sleepHold.calls, 0);
    expectRunEnded();
}

// F2: the result cannot be saved. The receipts and speaker fields go back to
// what they were; a transcript edit made while the run went on stays.
TEST_F(DiarizationRun, putsTheSpeakerFieldsBackWhenTheResultCannotBeSaved) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"rollback"_s));
    const DiarizationRunReceipt earlier = receiptOfGeneration(3);
    note->setDiarizationRunReceipt(earlier);
    note->setDiarizationLastAttemptReceipt(earlier);
    note->setSpeakerTurns(earlierTurns());
    const QList<SpeakerTurn> turnsBefore = *note->speakerTurns();
    note->setSpeakerNames(QMap<QString, QString>{{u"S9"_s, u"Ann"_s}});
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"speaker:S9"_s, u"S1"_s}});
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:07.000] Hello there"_s);
    note->setRawTimestampedText(note->timestampedText());
    // The receipt's save succeeds and the result's fails, so the run has done all its work by the
    // time it has to undo it.
    host.saveResults = {true, false};
    // The edit falls after the receipt's save and before the result is written. Putting back a
    // copy of the whole note from the run's start would lose it, so the speaker fields and
    // receipts have to be restored on their own.
    onState = [&](const DiarizationManagerState& state) {
        if (state == DiarizationManagerState::diarizing(0.0)) {
            note->setEditedText(u"Hello there, edited"_s);
            note->setText(u"Hello there, edited"_s);
        }
    };

    EXPECT_FALSE(identify(note, std::nullopt, true));
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"Could not save speaker detection result"_s));
    EXPECT_EQ(note->diarizationRunReceipt(), earlier);
    // The last attempt goes back to generation 3 as well. The attempt's own receipt does not stay
    // as complete, since its result is not on the note.
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), earlier);
    EXPECT_EQ(note->speakerTurns(), turnsBefore);
    EXPECT_EQ(note->speakerSegments(), std::nullopt);
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S9"_s, u"Ann"_s}}));
    EXPECT_EQ(note->speakerLabelOverrides(), (QList<SpeakerLabelOverride>{{u"speaker:S9"_s, u"S1"_s}}));
    EXPECT_EQ(note->editedText(), u"Hello there, edited"_s);
    EXPECT_EQ(note->text(), u"Hello there, edited"_s);
    EXPECT_EQ(note->rawTimestampedText(), u"[00:00:00.000 --> 00:00:07.000] Hello there"_s);
    EXPECT_EQ(host.saveCount, 2);
    expectRunEnded();
}

// The receipt's and the result's saves are awaited: the run goes on only
// once the receipt's save has answered, and ends only once the result's
// has. Meanwhile the run is in progress: no model work has begun before the
// receipt is stored, and a request for another note is turned away.
TEST_F(DiarizationRun, goesOnOnlyOnceEachAwaitedSaveHasAnswered) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"awaited"_s));
    const std::shared_ptr<Message> other = addNote(MessageSourceType::recorded, toneSpeakers(u"other"_s));
    // The fake leaves awaited saves unanswered until they are released, which parks the run at
    // each of its two saves for the checks to be made there.
    host.holdAwaitedSaves = true;
    const std::shared_ptr<StartedRun> run = start(note);

    ASSERT_TRUE(spinUntil([&] { return host.heldSaveCount() == 1; }));
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::inProgress);
    // Nothing may be loaded or downloaded while the receipt is unanswered. If the save then
    // failed, the run would have to end with the model untouched.
    EXPECT_EQ(runtime.count(ToySpeakerModelRuntime::Call::Kind::load), 0);
    EXPECT_EQ(server.requestCount(kRunArchivePath.toString()), 0);
    EXPECT_EQ(manager().activeMessageID(), note->id());
    EXPECT_FALSE(run->done);
    const std::shared_ptr<StartedRun> refused = start(other);
    // Checked without turning the event loop. The second request is refused before it first
    // suspends, so it neither queues behind the first run nor waits for the held save.
    EXPECT_TRUE(refused->done);
    EXPECT_EQ(refused->result, false);
    EXPECT_EQ(other->diarizationLastAttemptReceipt(), std::nullopt);

    host.releaseHeldSaves();
    // Releasing empties the list of held saves, so a count of 1 here is the second save. The
    // download, the load and the whole pass have gone by in between.
    ASSERT_TRUE(spinUntil([&] { return host.heldSaveCount() == 1; }));
    EXPECT_EQ(manager().state(), DiarizationManagerState::diarizing(0.95));
    EXPECT_EQ(manager().activeMessageID(), note->id());
    // The finished receipt is on the note before its save has answered. That is why a failing save
    // has something to put back, and why success is not reported yet.
    ASSERT_TRUE(note->diarizationRunReceipt());
    EXPECT_EQ(note->diarizationRunReceipt()->terminal, DiarizationRunReceipt::Terminal::complete);
    EXPECT_FALSE(run->done);

    host.releaseHeldSaves();
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    EXPECT_EQ(run->result, true);
    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());
    EXPECT_EQ(host.awaitedSaveCount, 2);
    expectRunEnded();
}

// A meeting's result whose save fails after the user edited the transcript
// while it was in flight: the speaker fields and receipts go back, and so
// does the raw timed text the result wrote, but the edited text and timed
// lines are newer than the result and stay.
TEST_F(DiarizationRun, keepsAnEditMadeWhileTheResultsFailingSaveWasInFlight) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::meeting, toneSpeakers(u"inflight"_s));
    const QUuid session = QUuid::createUuid();
    note->setMeetingSessionID(session);
    const QString before = u"[00:00:01.000 --> 00:00:03.000] Before."_s;
    note->setRawTimestampedText(before);
    note->setTimestampedText(before);
    // A single line from 4 to 6 s, where the second tone sounds, so the pass has a speaker for it.
    host.meetingTranscripts.insert(session, {MeetingSpeakerSourceSegment{QUuid::createUuid(), false, 4.0, 6.0,
                                                                  u"Morning, all."_s,
                                                                  {TimedText{u"Morning, all."_s, 4.0, 6.0}}}});
    host.saveResults = {true, false};
    host.holdAwaitedSaves = true;
    const std::shared_ptr<StartedRun> run = start(note);
    ASSERT_TRUE(spinUntil([&] { return host.heldSaveCount() == 1; }));
    host.releaseHeldSaves();
    // The run is now parked on the result's save, with the result already written to the note. The
    // two checks after this make sure of it, since the edit below has to come later than the
    // result.
    ASSERT_TRUE(spinUntil([&] { return host.heldSaveCount() == 1; }));
    ASSERT_TRUE(note->speakerSegments());
    EXPECT_EQ(note->text(), u"projected"_s);

    const QString edited = u"[00:00:04.000 --> 00:00:06.000] Morning, everyone."_s;
    note->setEditedText(u"Morning, everyone."_s);
    note->setText(u"Morning, everyone."_s);
    // Three fields now differ from what the result wrote and have to survive. The raw timed text
    // is not touched by the edit, still holds the result's version, and so goes back to the line
    // saying "Before."
    note->setTimestampedText(edited);
    host.releaseHeldSaves();
    ASSERT_TRUE(spinUntil([&] { return run->done; }));

    EXPECT_EQ(run->result, false);
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"Could not save speaker detection result"_s));
    EXPECT_EQ(note->text(), u"Morning, everyone."_s);
    EXPECT_EQ(note->editedText(), u"Morning, everyone."_s);
    EXPECT_EQ(note->timestampedText(), edited);
    EXPECT_EQ(note->rawTimestampedText(), before);
    EXPECT_EQ(note->speakerSegments(), std::nullopt);
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    expectRunEnded();
}

// F3: silence has no speakers; the note keeps its earlier ones and only the
// last attempt records the run.
TEST_F(DiarizationRun, keepsEarlierSpeakersWhenNoneAreFound) {
    // The same 7 s file without its tones, so the run goes all the way through the pass and ends
    // with nothing to assign.
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"silence"_s, true));
    note->setSpeakerTurns(earlierTurns());
    const QList<SpeakerTurn> turnsBefore = *note->speakerTurns();

    EXPECT_FALSE(identify(note, std::nullopt, true));
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"No speakers were detected in this audio"_s));
    EXPECT_EQ(note->speakerTurns(), turnsBefore);
    // Empty because the earlier turns came without a receipt. The failed run must not add one, as
    // it would describe turns that it did not find.
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::failed);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason, DiarizationRunReceipt::FailureReason::noSpeakers);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->resultGeneration, std::nullopt);
    // A recorded 0, not an empty value: the pass did run and found no speaker, unlike a run that
    // failed before it had anything to count.
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->rawClusterCount, 0);
    EXPECT_EQ(host.saveCount, 2);
    expectRunEnded();
}

// A note moved to the Recycle Bin while its speakers were found gets no
// result: the attempt is recorded as cancelled and the run ends quietly.
TEST_F(DiarizationRun, dropsTheResultOfANoteRecycledMidRun) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"recycled"_s));
    // 0.95 is shown once the pass is complete and before the result is written. Deleting the note
    // there leaves a finished result with nowhere to go.
    onState = [&](const DiarizationManagerState& state) {
        if (state == DiarizationManagerState::diarizing(0.95))
            note->setIsDeleted(true);
    };

    EXPECT_FALSE(identify(note));
    // Idle and not failed: the user removed the note, so there is no error to show for it.
    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::cancelled);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason, DiarizationRunReceipt::FailureReason::cancelled);
    EXPECT_TRUE(log.contains(u"[Diarization] Ignoring result for recycled message "_s
                             + StoredJson::uuidText(note->id())));
    expectRunEnded();
}

// While the gate is held elsewhere the run waits, a second request is turned
// away untouched, and after 120 s of awake time the run fails with the gate's
// text, its audio released and the hold off.
TEST_F(DiarizationRun, waitsForTheGateAndFailsWhenItTimesOut) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"gated"_s));
    const std::shared_ptr<Message> other = addNote(MessageSourceType::recorded, toneSpeakers(u"other"_s));
    // The gate is free, so the lease is granted at once. It is kept until the end of the test, so
    // the run below can never get its turn.
    const TranscriptionOperationGate::Lease held =
        runTask(parts->gate.acquire(TranscriptionGateOperation::fileTranscription, 300));

    const std::shared_ptr<StartedRun> run = start(note);
    // One waiter in the queue means that the run has its model and its audio ready and now stands
    // at the gate.
    ASSERT_TRUE(spinUntil([&] { return parts->gate.queuedCount() == 1; }));
    // The run answers for its own note only; the busy signal for any note.
    EXPECT_TRUE(manager().isRunningForMessage(*note));
    EXPECT_FALSE(manager().isRunningForMessage(*other));
    EXPECT_TRUE(manager().isRunning());
    EXPECT_TRUE(sleepHeld());
    // The audio is made before the wait, so a run that times out has a file to remove although it
    // never began its pass.
    EXPECT_TRUE(normalizedFilesLeft());
    const std::vector<DiarizationManagerState> seen = states;
    // This call blocks until it is answered. It returns although the gate is still held, which
    // shows that the request is turned away and not queued.
    EXPECT_FALSE(identify(other));
    EXPECT_EQ(states, seen);
    EXPECT_EQ(manager().stateMessageID(), note->id());
    EXPECT_EQ(other->diarizationLastAttemptReceipt(), std::nullopt);

    // The wait is tested on both sides of its limit: at 119 s the run is still waiting, and 1 s
    // more makes the 120. The events are processed in between so that a timeout firing too early
    // would show.
    parts->clock.advance(119);
    QCoreApplication::processEvents();
    EXPECT_FALSE(run->done);
    parts->clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    EXPECT_FALSE(run->threw);
    EXPECT_EQ(run->result, false);
    const QString text =
        TranscriptionOperationGateError::waitTimedOut(TranscriptionGateOperation::speakerDiarization, 120).userText();
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(text));
    EXPECT_TRUE(log.contains(u"[Diarization] Failed: "_s + text));
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::failed);
    // A wait that timed out is recorded under the same reason as a failed pass, although no
    // inference began. The state's text is what tells the two apart.
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason,
              DiarizationRunReceipt::FailureReason::inferenceFailed);
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    expectRunEnded();
    EXPECT_FALSE(manager().isRunningForMessage(*note));
    parts->gate.release(held);
}

// An inference that fails ends the same way, with the model's error.
TEST_F(DiarizationRun, reportsAFailedInference) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"failing"_s));
    // The model still loads and only its predictions fail. The failure thus comes after the audio
    // is made and the gate taken, and both have to be given back.
    runtime.switches().failPredictions = true;

    EXPECT_FALSE(identify(note));
    EXPECT_EQ(manager().state().kind, DiarizationManagerState::Kind::failed);
    EXPECT_FALSE(manager().state().message.isEmpty());
    // The wording is the model's own and is not fixed here. The log and the state have to carry
    // the same text, and the failure is logged once.
    EXPECT_EQ(log.countStartingWith(u"[Diarization] Failed: "_s + manager().state().message), 1);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason,
              DiarizationRunReceipt::FailureReason::inferenceFailed);
    EXPECT_TRUE(log.contains(u"[Diarization] released speaker-model audio for failing.wav"_s));
    EXPECT_EQ(parts->gate.activeLease(), std::nullopt);
    expectRunEnded();
}

// A meeting keeps the microphone track as the local user and gives the
// system track's lines to the diarized speaker heard over them; its timed
// text is rebuilt from the meeting's own transcript.
TEST_F(DiarizationRun, rebuildsAMeetingFromItsTwoTracks) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::meeting, toneSpeakers(u"meeting"_s));
    const QUuid session = QUuid::createUuid();
    note->setMeetingSessionID(session);
    const QList<MeetingSpeakerSourceSegment> transcript = twoTrackMeetingTranscript();
    host.meetingTranscripts.insert(session, transcript);

    ASSERT_TRUE(identify(note));
    ASSERT_TRUE(note->speakerSegments());
    const QList<SpeakerAttributedSegment>& segments = *note->speakerSegments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].speakerId, u"__mq_me"_s);
    EXPECT_EQ(segments[0].text, u"Good morning to all."_s);
    // The pass's numbering is kept: the other side's line is S2, the second tone, although no S1
    // is left in the result. Labels are not closed up after the rebuild.
    EXPECT_EQ(segments[1].speakerId, u"S2"_s);
    EXPECT_EQ(segments[1].text, u"Morning, thanks for joining."_s);
    ASSERT_TRUE(note->speakerTurns());
    ASSERT_EQ(note->speakerTurns()->size(), 2);
    EXPECT_EQ(note->speakerTurns()->at(0).speakerId, u"__mq_me"_s);
    EXPECT_EQ(note->speakerTurns()->at(1).speakerId, u"S2"_s);
    EXPECT_EQ(note->rawTimestampedText(), meetingTimestampedText(transcript));
    EXPECT_EQ(host.applyProjectionCount, 1);
    EXPECT_EQ(note->text(), u"projected"_s);
    ASSERT_TRUE(note->diarizationRunReceipt());
    EXPECT_EQ(note->diarizationRunReceipt()->sourceType, u"meeting"_s);
    // Counts the turns stored on the note, the local user's included, and not the turns that the
    // pass found in the audio.
    EXPECT_EQ(note->diarizationRunReceipt()->finalTurnCount, 2);
    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());
    expectRunEnded();
}

// A meeting's result that cannot be saved puts back the transcript fields
// its result step rewrote, with the speaker fields and receipts.
TEST_F(DiarizationRun, putsAMeetingsTranscriptBackWhenTheResultCannotBeSaved) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::meeting, toneSpeakers(u"unsavedmeeting"_s));
    const QUuid session = QUuid::createUuid();
    note->setMeetingSessionID(session);
    // Text that the meeting's transcript does not contain, so finding it again at the end shows
    // that it was restored and not rebuilt.
    note->setRawTimestampedText(u"[00:00:01.000 --> 00:00:03.000] Before."_s);
    note->setTimestampedText(note->rawTimestampedText());
    host.meetingTranscripts.insert(session, {MeetingSpeakerSourceSegment{QUuid::createUuid(), false, 4.0, 6.0,
                                                                  u"Morning, all."_s,
                                                                  {TimedText{u"Morning, all."_s, 4.0, 6.0}}}});
    host.saveResults = {true, false};

    EXPECT_FALSE(identify(note));
    // The projection did run, so the note's text read "projected" for a while. Finding "Hello
    // there" below therefore means that it was put back, not that it was never changed.
    EXPECT_EQ(host.applyProjectionCount, 1);
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(u"Could not save speaker detection result"_s));
    EXPECT_EQ(note->text(), u"Hello there"_s);
    EXPECT_EQ(note->rawTimestampedText(), u"[00:00:01.000 --> 00:00:03.000] Before."_s);
    EXPECT_EQ(note->timestampedText(), u"[00:00:01.000 --> 00:00:03.000] Before."_s);
    EXPECT_EQ(note->speakerSegments(), std::nullopt);
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    expectRunEnded();
}

// A model that cannot be installed fails the run before any audio is made:
// the store's error reaches the user and there is nothing to release.
TEST_F(DiarizationRun, reportsAModelThatCannotBeInstalled) {
    Nemotron3ModelSpec wrongDigest = spec;
    // The archive itself is intact and arrives in full, but its digest does not match this one, so
    // the store refuses it after the transfer.
    wrongDigest.archiveSHA256 = QString(64, u'f');
    ResumableTransferOptions options;
    options.extraCertificateAuthorities = server.certificateAuthorities();
    // The new manager is not connected to the recorder in SetUp, so this test reads its state
    // directly instead of from the list of states.
    parts = std::make_unique<DiarizationManagerParts>(runtime, wrongDigest, options);
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"uninstalled"_s));

    EXPECT_FALSE(identify(note));
    EXPECT_EQ(manager().state().kind, DiarizationManagerState::Kind::failed);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] Failed: "_s + manager().state().message), 1);
    EXPECT_EQ(parts->lastCheck.value(), u"install_failed archive_sha256_mismatch"_s);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::failed);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] audio materialized: "_s), 0);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] released speaker-model audio"_s), 0);
    expectRunEnded();
}

// Progress from the pass is the fraction x 0.95, shown only while it grows
// and only for the run in progress; any other state gives way to it.
TEST_F(DiarizationRun, showsInferenceProgressOnlyWhileItGrows) {
    // No real run is needed: making a message active gives the manager a new run number. Doing so
    // twice yields an earlier number and the current one.
    manager().setActiveMessageID(QUuid::createUuid());
    const quint64 earlier = manager().activeRun();
    manager().setActiveMessageID(std::nullopt);
    manager().setActiveMessageID(QUuid::createUuid());
    const quint64 run = manager().activeRun();
    ASSERT_NE(run, earlier);
    // A state of another kind, so the first report replaces it whatever its fraction is. The rule
    // about growing applies between two diarizing states.
    manager().setState(DiarizationManagerState::preparingModels());
    struct Step {
        quint64 run;
        double fraction;
        double shown;
    };
    // Step by step: 0.5 x 0.95 = 0.475 is shown; 0.4 would give 0.38, which is less, so 0.475
    // stays; 0.9 would give 0.855 but carries the earlier run's number and is dropped; 1.0 gives
    // 0.95.
    const Step steps[] = {
        {run, 0.5, 0.475}, {run, 0.4, 0.475}, {earlier, 0.9, 0.475}, {run, 1.0, 0.95},
    };
    for (const Step& step : steps) {
        DiarizationManager::postInferenceProgress(&manager(), step.run, step.fraction);
        // A report is posted and not applied on the spot, so the state can be checked only after
        // the queue has been delivered.
        deliverPostedEvents();
        EXPECT_EQ(manager().state(), DiarizationManagerState::diarizing(step.shown)) << step.fraction;
    }

    manager().setActiveMessageID(std::nullopt);
    DiarizationManager::postInferenceProgress(&manager(), run, 1.0);
    deliverPostedEvents();
    EXPECT_EQ(manager().state(), DiarizationManagerState::diarizing(0.95));

    // Arriving after the manager went, a report changes nothing and reaches
    // nothing.
    DiarizationManager::postInferenceProgress(&manager(), run, 0.2);
    // The order matters here: the report is queued, the manager is destroyed, and only then is the
    // queue delivered. After this line manager() must not be called, as it reads through the
    // emptied pointer.
    parts.reset();
    deliverPostedEvents();
}

// A pass that ends before its run waits for it leaves its reports queued
// behind the run's end. The note's next run does not take them for its own:
// its bar starts at 0, not at the earlier pass's 0.95 before its own pass
// has begun.
TEST_F(DiarizationRun, showsNoProgressOfTheNotesEarlierRun) {
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, toneSpeakers(u"again"_s));
    ASSERT_TRUE(identify(note));
    // Posted after the first run has returned and not delivered here. It is therefore still
    // waiting when the next run starts turning the event loop.
    DiarizationManager::postInferenceProgress(&manager(), manager().activeRun(), 1.0);
    // Drops the first run's states, so the search below can find only what was shown from here on.
    states.clear();

    ASSERT_TRUE(identify(note, std::nullopt, true));
    const auto diarizing = std::find_if(states.begin(), states.end(), [](const DiarizationManagerState& shown) {
        return shown.kind == DiarizationManagerState::Kind::diarizing;
    });
    ASSERT_NE(diarizing, states.end());
    // Had the old report been taken, 0.95 would come first. As progress is shown only while it
    // grows, the bar would then have stood still for the whole of the new pass.
    EXPECT_EQ(*diarizing, DiarizationManagerState::diarizing(0.0));
}
