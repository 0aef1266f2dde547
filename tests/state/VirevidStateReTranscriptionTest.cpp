// "Re-transcribe" and "Retry" of a stored note, end to end on the Virevid
// backend over the scripted runtime and the real library store in a
// temporary home: espeak-ng speech made at test time, the model loaded from a
// synthetic file. After each run the index is read again from disk.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "state/ReTranscriptionSnapshot.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "state/library/StateLibraryLifecycle.h"
#include "speakers/DiarizationActivity.h"
#include "library/record/MessageStatus.h"
#include "library/video/OriginalVideoAccess.h"
#include "library/status/StatusTexts.h"
#include "StateIndexSeed.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/models/ModelsState.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used twice in these tests: espeak-ng speaks it into the note's WAV, and the scripted engine
// returns it as its segment. The transcript therefore comes from the script and not from what the
// audio holds; the audio has to be real so that decoding and normalizing have something to work
// on.
const QString kRetrySpokenText = u"The quick brown fox jumps over the lazy dog."_s;
// Differs from the spoken sentence, so a check can tell a restored transcript from a new one.
const QString kRetryOldText = u"Words from the first run."_s;
const QString kRetryOldTranslation = u"Mots de la première transcription."_s;

// Matches a substring against the lines captured so far. A negative check is about everything
// logged since the capture began or was last cleared, which is why the table test clears the log
// for each row.
bool retryLogHas(const LogCapture& log, const QString& part) {
    for (const QString& line : log.lines()) {
        if (line.contains(part))
            return true;
    }
    return false;
}

// Wires a real library store and real audio decoding to a scripted engine. The usual order in a
// test is storedNote, loadModel, script, then reTranscribe; the note must have its audio and the
// engine its script before the run starts.
class VirevidStateReTranscription : public ::testing::Test, public RealAudioPipeline {
protected:
    VirevidStateReTranscription() {
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        // The decoder and normalizer come from the base class, which is built before the members
        // and destroyed after them, so these pointers stay valid for the harness's whole life.
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
        state->setMessages(storage->loadMessages());
        // The messages were put in by hand from the store, so the flag that says the index is
        // loaded is set by hand as well.
        state->library().hasLoadedMessageIndex = true;
    }
    ~VirevidStateReTranscription() override {
        // The state goes first, while the store it refers to still exists. Waiting for pending
        // saves afterwards keeps a late write from reaching the temporary home while the fixture
        // is being torn down.
        state.reset();
        storage->waitForPendingSaves();
    }

    // Looks for the program on the PATH. Tests that need generated speech skip without it; the
    // refusal, import and work control tests run anyway.
    bool haveSpeech() const { return !QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty(); }

    // A note of `source` with a committed transcript and its translation,
    // whose audio (espeak-ng speaking `kRetrySpokenText`) lies in the library.
    // An imported video's stored note whose import stopped after its audio
    // was extracted, left for a retry.
    std::shared_ptr<Message> interruptedVideoNote() {
        // Builds on storedNote, so the audio is real and already in the library when the import is
        // marked incomplete. Callers get null when no speech could be written.
        const std::shared_ptr<Message> note = storedNote(MessageSourceType::imported);
        if (!note)
            return nullptr;
        // Names a video that cannot be opened, so a retry that succeeds must have worked from the
        // extracted audio.
        note->setOriginalVideoURLString(u"file:///nowhere/holiday.mp4"_s);
        state->dispatch().markVideoImportIncomplete(*note, std::nullopt, true);
        return note;
    }
    // Returns null if the speech file cannot be written, so callers assert on the result before
    // using it. On success the note is already in the state's list and saved to the index.
    std::shared_ptr<Message> storedNote(MessageSourceType source = MessageSourceType::recorded) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 22:00"_s, 1'800'000'000.0, source,
                                              std::nullopt);
        note->setText(kRetryOldText);
        note->setRawText(kRetryOldText);
        note->setTranslatedText(kRetryOldTranslation);
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        note->setTranscriptionStatusIsAuthoritative(true);
        const QString folder = storage->audioDirectory(source);
        // The folder has to exist before espeak-ng writes into it. mkpath also succeeds when the
        // folder is already there.
        QDir().mkpath(folder);
        // Naming the file after the note's id gives each note its own audio.
        const QString audio = folder + u'/' + note->id().toString(QUuid::WithoutBraces) + u".wav"_s;
        if (!SpeechFixtures::espeakWav(audio, kRetrySpokenText))
            return nullptr;
        // Set before publishing, so that the first saved index already refers to the audio.
        setAudioFileURL(*note, QUrl::fromLocalFile(audio), false, fixture.clock);
        publish(note);
        return note;
    }

    // Works on a copy of the list and hands it back through setMessages, then rebuilds the caches
    // from the new list before saving. A failed save is reported without ending the test.
    void publish(const std::shared_ptr<Message>& note) {
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        EXPECT_TRUE(state->library().saveMessages());
    }

    // The model file must be written before the load is asked for, and the load finishes later, so
    // the helper spins until the state reports a model. A failed ASSERT here leaves just this
    // helper; the calling test goes on.
    void loadModel() {
        state->setActiveBackend(u"virevid"_s);
        harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
        state->models().loadVirevidModel();
        ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    }

    // Queues one decode for the engine, so it is called once per expected run and before that run.
    // A nonzero `rc` makes the decode fail even after segments were delivered; `afterSegment`
    // receives the index of the segment, starting at 0.
    void script(std::vector<FakeVirevidRuntime::ScriptedSegment> segments, int rc = 0,
                std::function<void(int)> afterSegment = {}) {
        FakeVirevidRuntime::DecodeScript decode;
        decode.segments = std::move(segments);
        decode.rc = rc;
        decode.afterSegment = std::move(afterSegment);
        harness.modelLoads.virevidRuntime.decodes.push_back(decode);
    }

    // Runs the re-transcription to its end, doing `whileRunning` on the GUI
    // thread once `ready` holds.
    void reTranscribe(const std::shared_ptr<Message>& note, std::function<bool()> ready = {},
                      std::function<void()> whileRunning = {}) {
        bool done = false;
        std::exception_ptr error;
        // Starts the coroutine without waiting for it. `driver` has to stay in scope while the
        // loops below spin, because `done` and `error` are filled in when the task ends.
        QCoro::Task<> driver = runtask_detail::driveVoid(state->dispatch().reTranscribeMessage(note), &error, &done);
        if (ready) {
            // `whileRunning` is called without a check, so a caller that passes `ready` must pass
            // both.
            ASSERT_TRUE(spinUntil(ready));
            whileRunning();
        }
        // The limit is generous because the run decodes real audio; it matches the longest time
        // RetryHeldCall can hold the engine.
        ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(60)));
        // An exception of the task is raised here on the test's own stack, after the run has
        // ended.
        if (error)
            std::rethrow_exception(error);
        // Checked after every run through this helper, whether it succeeded, failed or was
        // cancelled: no snapshot may be left behind, since a leftover one makes the next attempt
        // be refused as already_retrying, and the gate must be free again.
        EXPECT_TRUE(state->dispatch().reTranscriptionSnapshots.isEmpty());
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
    }

    // Gives a fresh object read from disk. Checks on the note in memory would pass even if a
    // change was never saved.
    std::shared_ptr<Message> reloaded(const QUuid& id) { return fixture.reloadedNote(*storage, id); }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    // The order of these members matters: the store is made from the fixture, and the state is
    // built on services that refer to the fixture, the harness and the store. Destruction runs the
    // other way round.
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
};

// Blocks the engine inside its call until the test lets it go on.
struct RetryHeldCall {
    // Atomic because the engine's thread sets `inCall` and reads `released` while the GUI thread
    // does the opposite.
    std::atomic<bool> inCall = false;
    std::atomic<bool> released = false;
    std::function<void(int)> hook() {
        // Captures `this`, so the object must outlive the run. The tests keep it on the stack
        // across reTranscribe, which waits for the end.
        return [this](int i) {
            // Holds after the first segment and lets later ones pass. With two scripted segments
            // the engine thus stops with the first delivered and the second still to come.
            if (i != 0)
                return;
            inCall = true;
            // Bounds the wait, so a test that fails before setting `released` does not leave the
            // engine's thread waiting forever.
            const QDeadlineTimer deadline(std::chrono::seconds(60));
            while (!released.load() && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
};

} // namespace

// Follows a successful run from its placeholder text to the saved index: the new text replaces the
// old one, and the old translation goes because it belonged to the old words.
TEST_F(VirevidStateReTranscription, aNewTranscriptIsKeptAndTheOldTranslationCleared) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = storedNote();
    ASSERT_TRUE(note);
    loadModel();
    // The leading space is deliberate: the segment is the sentence with a space before it, and the
    // note must end up with the sentence alone.
    script({{" " + kRetrySpokenText.toStdString(), 0, 250}});

    std::optional<QString> textWhileRunning;
    std::optional<TranscriptionGateOperation> admittedAs;
    // Runs during the transcription, when the note shows its placeholder and the gate is taken.
    // Both optionals stay empty if the hook is never reached, so the comparisons below would then
    // fail.
    harness.virevidRuns.afterDecode = [&] {
        textWhileRunning = note->text();
        if (const auto lease = harness.transcriptionGate.activeLease())
            admittedAs = lease->operation;
    };
    reTranscribe(note);

    EXPECT_EQ(textWhileRunning, StatusTexts::kTranscribing.text());
    // The kind of lease follows the note's source: a recorded note is admitted as a recording,
    // while the imported note of the next test is admitted as a file.
    EXPECT_EQ(admittedAs, TranscriptionGateOperation::recordingTranscription);
    EXPECT_EQ(note->text(), kRetrySpokenText);
    EXPECT_EQ(note->translatedText(), std::nullopt);
    EXPECT_FALSE(retryLogHas(log, u"no new transcript"_s));
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), kRetrySpokenText);
    EXPECT_EQ(stored->translatedText(), std::nullopt);
    EXPECT_EQ(resolvedTranscriptionStatus(*stored), MessageTranscriptionStatus::normal);
}

// A translation started while the run went on belongs to the new transcript.
TEST_F(VirevidStateReTranscription, aTranslationStartedDuringTheRunIsLeftAlone) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = storedNote(MessageSourceType::imported);
    ASSERT_TRUE(note);
    loadModel();
    RetryHeldCall held;
    script({{" " + kRetrySpokenText.toStdString(), 0, 250}}, 0, held.hook());
    std::optional<TranscriptionGateOperation> admittedAs;
    reTranscribe(note, [&] { return held.inCall.load(); }, [&] {
        // The lease can be dereferenced here because the engine is inside its call, which happens
        // while the gate is held.
        admittedAs = harness.transcriptionGate.activeLease()->operation;
        // Puts the id into the set directly in place of starting a real translation. It must
        // happen before the release, so the run finds the mark when it commits its transcript.
        state->dispatch().reTranscriptionTranslationResetIDs.insert(note->id());
        held.released = true;
    });
    EXPECT_EQ(admittedAs, TranscriptionGateOperation::fileTranscription);
    EXPECT_EQ(note->text(), kRetrySpokenText);
    // No translation ran, so the old words still being here shows that the run did not clear the
    // field. In the test above, without the mark, the same field ends empty.
    EXPECT_EQ(note->translatedText(), kRetryOldTranslation);
    // The run uses up the mark. If it stayed, a later re-transcription of this note would keep a
    // translation that no longer fits.
    EXPECT_FALSE(state->dispatch().reTranscriptionTranslationResetIDs.contains(note->id()));
}

// A segment arrives before the decode ends with code 1. The partial " half a" must not survive:
// text, translation and status return to what the snapshot held, in memory and on disk.
TEST_F(VirevidStateReTranscription, aFailingRunRestoresTheOldTranscriptWithItsNotice) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = storedNote();
    ASSERT_TRUE(note);
    loadModel();
    script({{" half a", 0, 100}}, 1);
    reTranscribe(note);

    // The log shows the choice made: the snapshot's status was normal, so it is restored. A
    // snapshot with status failed leads to keepNewFailure instead, as a later test shows.
    EXPECT_TRUE(retryLogHas(log, u"[ReTranscribe] no new transcript — resolution=restoreSnapshot snapshot_status=normal"_s));
    EXPECT_EQ(note->text(), kRetryOldText);
    EXPECT_EQ(note->translatedText(), kRetryOldTranslation);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    // The notice tells the user why the old text is still there. A cancelled run leaves none.
    ASSERT_TRUE(note->transientRetryNotice());
    EXPECT_FALSE(note->transientRetryNotice()->isEmpty());
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), kRetryOldText);
    EXPECT_EQ(stored->translatedText(), kRetryOldTranslation);
    EXPECT_EQ(resolvedTranscriptionStatus(*stored), MessageTranscriptionStatus::normal);
}

TEST_F(VirevidStateReTranscription, aCancelledRunRestoresTheOldTranscriptWithoutNotice) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = storedNote();
    ASSERT_TRUE(note);
    loadModel();
    RetryHeldCall held;
    // The script returns 0, so the run would succeed if nobody stopped it; the restored text can
    // only be due to the cancellation.
    script({{" The quick brown", 0, 100}, {" fox.", 100, 250}}, 0, held.hook());
    reTranscribe(note, [&] { return held.inCall.load(); }, [&] {
        // What the stop button does once the offer shows (a short note
        // never shows it, so the test asks the backend directly).
        state->dispatch().cancelActiveBackendWork();
        // Released after the cancellation, so the engine cannot finish its two segments before the
        // request is made.
        held.released = true;
    });

    EXPECT_TRUE(retryLogHas(log, u"resolution=restoreSnapshot"_s));
    EXPECT_EQ(note->text(), kRetryOldText);
    EXPECT_EQ(note->transientRetryNotice(), std::nullopt);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), kRetryOldText);
    EXPECT_EQ(stored->translatedText(), kRetryOldTranslation);
}

// Deleting the note during a run must not cost it its transcript: the snapshot goes back into the
// recycled note, which stays deleted.
TEST_F(VirevidStateReTranscription, aNoteRecycledMidRunGetsItsTranscriptBackInTheRecycleBin) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = storedNote();
    ASSERT_TRUE(note);
    loadModel();
    RetryHeldCall held;
    script({{" The quick brown", 0, 100}, {" fox.", 100, 250}}, 0, held.hook());
    reTranscribe(note, [&] { return held.inCall.load(); }, [&] {
        // Saved while the note still shows the placeholder of the running transcription. The index
        // on disk therefore has to be written again after the restore, which the reload below
        // confirms.
        note->setIsDeleted(true);
        state->refreshMessageIndexCaches();
        ASSERT_TRUE(state->library().saveMessages());
        held.released = true;
    });

    EXPECT_TRUE(retryLogHas(log, u"[ReTranscribe] message "_s + note->id().toString(QUuid::WithoutBraces) +
                             u" was deleted mid-retry — snapshot restored into the Recycle Bin copy"_s));
    EXPECT_EQ(note->text(), kRetryOldText);
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isDeleted());
    EXPECT_EQ(stored->text(), kRetryOldText);
    EXPECT_EQ(stored->translatedText(), kRetryOldTranslation);
}

// A failed note whose run fails again keeps the new failure.
TEST_F(VirevidStateReTranscription, aFailedNoteWhoseRunFailsAgainKeepsTheNewFailure) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = storedNote();
    ASSERT_TRUE(note);
    // Makes the snapshot a failed one, so there is no good transcript to return to when the second
    // run fails.
    note->setText(u"Transcription failed"_s);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTranscriptionFailureDetail(u"Old failure."_s);
    ASSERT_TRUE(state->library().saveMessages());
    loadModel();
    script({{" half a", 0, 100}}, 1);
    reTranscribe(note);

    EXPECT_TRUE(retryLogHas(log, u"resolution=keepNewFailure snapshot_status=failed"_s));
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(resolvedTranscriptionStatus(*stored), MessageTranscriptionStatus::failed);
}

// Each refusal logs its reason and leaves a good transcript as it was; a
// persistent one fails a note that had no real transcript.
TEST_F(VirevidStateReTranscription, refusalsLogTheirReasonAndProtectAGoodTranscript) {
    enum class Setup { none, snapshotExists, noAudio, recording, otherNoteTranscribing, audioGone };
    // One refused attempt. `reason` and `persistent` appear in the log line, `text` is the line
    // shown to the user, and `failedBefore` and `failedAfter` give the note's status around the
    // attempt.
    struct Case {
        const char* name;
        Setup setup;
        bool failedBefore;
        QString reason;
        bool persistent;
        QString text;
        bool failedAfter;
    };
    const QString busy = transcriptionBusyLine();
    const QString empty = transcriptionEmptyAudioLine();
    // No refusal here changes whether the note counts as failed. The rows differ in what is
    // written: a good note gets the line as a transient notice, while a failed note gets it as its
    // failure detail if the refusal is persistent.
    const std::vector<Case> cases = {
        {"second click", Setup::snapshotExists, false, u"already_retrying"_s, false, busy, false},
        {"no audio, good transcript", Setup::noAudio, false, u"no_audio"_s, true, empty, false},
        {"no audio, failed note", Setup::noAudio, true, u"no_audio"_s, true, empty, true},
        {"recording", Setup::recording, false, u"busy"_s, false, busy, false},
        {"another note transcribing", Setup::otherNoteTranscribing, true, u"busy"_s, false, busy, true},
        {"audio deleted, good transcript", Setup::audioGone, false, u"audio_missing"_s, true, empty, false},
        {"audio deleted, failed note", Setup::audioGone, true, u"audio_missing"_s, true, empty, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so log and status texts start empty for each. Earlier notes
        // remain in the library; the id in the expected log line tells them apart.
        log.clear();
        harness.statusBar.statusTexts.clear();
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported,
                                              std::nullopt);
        note->setText(c.failedBefore ? u"Transcription failed"_s : kRetryOldText);
        note->setTranscriptionStatus(c.failedBefore ? MessageTranscriptionStatus::failed
                                                    : MessageTranscriptionStatus::normal);
        note->setTranscriptionStatusIsAuthoritative(true);
        // Two ways of lacking audio: noAudio sets no reference at all, while audioGone sets one to
        // a file that is never created. They are refused as no_audio and audio_missing.
        if (c.setup != Setup::noAudio) {
            const QString path = normalizedRoot.path() + u'/' + note->id().toString(QUuid::WithoutBraces) + u".wav"_s;
            if (c.setup != Setup::audioGone) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // Four bytes are enough, because the attempt is refused before anything decodes
                // the file; it just has to exist.
                file.write("RIFF");
            }
            setAudioFileURL(*note, QUrl::fromLocalFile(path), false, fixture.clock);
        }
        publish(note);
        auto other = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::recorded,
                                               std::nullopt);
        if (c.setup == Setup::snapshotExists) {
            // Leaves a snapshot for this note as a run in progress would, which is how a second
            // click is recognised.
            ASSERT_TRUE(state->dispatch().captureReTranscriptionSnapshot(*note));
        }
        if (c.setup == Setup::recording)
            state->setRecording(true);
        if (c.setup == Setup::otherNoteTranscribing) {
            // Both the flag and the current message are set, and that message is a different note
            // from the one being retried.
            state->setTranscribing(true);
            state->setCurrentTranscribingMessage(other);
        }

        runTask(state->dispatch().reTranscribeMessage(note));

        EXPECT_TRUE(retryLogHas(log, u"[ReTranscribe] refused reason="_s + c.reason + u" persistent="_s +
                                 (c.persistent ? u"true"_s : u"false"_s) + u" message="_s +
                                 note->id().toString(QUuid::WithoutBraces)));
        // Compares the whole list, so the user must be shown this line exactly once.
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{c.text});
        EXPECT_EQ(harness.transcriptionGate.activeLease(), std::nullopt);
        if (c.failedAfter) {
            EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
            // A busy refusal passes, so nothing is checked about the failure detail in that case;
            // a persistent one must have replaced it.
            if (c.persistent) {
                EXPECT_EQ(note->transcriptionFailureDetail(), c.text);
            }
        } else {
            EXPECT_EQ(note->text(), kRetryOldText);
            EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
            EXPECT_EQ(note->transientRetryNotice(), c.text);
        }
        if (c.setup == Setup::noAudio) {
            EXPECT_TRUE(retryLogHas(log, u"Cannot re-transcribe - no audio file associated with message"_s));
        }
        if (c.setup == Setup::audioGone) {
            EXPECT_TRUE(retryLogHas(log, u"Audio file does not exist at path: "_s));
        }

        // Undoes what the setup switched on, so that one row's busy state does not cause the next
        // row's refusal.
        state->dispatch().reTranscriptionSnapshots.clear();
        state->setRecording(false);
        state->setTranscribing(false);
        state->setCurrentTranscribingMessage(nullptr);
    }
}

// These two kinds are turned away before the refusals of the table test: a log line is written,
// but there is no refusal entry, no status text and no notice. Neither speech nor a model is
// needed.
TEST_F(VirevidStateReTranscription, aRecycledOrMeetingNoteOnlyLogs) {
    auto recycled = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::recorded,
                                              std::nullopt);
    recycled->setText(kRetryOldText);
    recycled->setIsDeleted(true);
    auto meeting = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::meeting,
                                             std::nullopt);
    meeting->setText(kRetryOldText);
    publish(recycled);
    publish(meeting);
    runTask(state->dispatch().reTranscribeMessage(recycled));
    runTask(state->dispatch().reTranscribeMessage(meeting));
    EXPECT_TRUE(retryLogHas(log, u"Cannot re-transcribe a message in the Recycle Bin"_s));
    EXPECT_TRUE(retryLogHas(log, u"Cannot use single-track re-transcription for a Meeting"_s));
    EXPECT_FALSE(retryLogHas(log, u"[ReTranscribe] refused"_s));
    EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
    EXPECT_EQ(recycled->text(), kRetryOldText);
    EXPECT_EQ(meeting->text(), kRetryOldText);
    EXPECT_EQ(meeting->transientRetryNotice(), std::nullopt);
}

// The audio was extracted before the import stopped: only the transcription
// runs again, and the import ends committed.
TEST_F(VirevidStateReTranscription, anInterruptedVideoIsRetriedFromItsExtractedAudio) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = interruptedVideoNote();
    ASSERT_TRUE(note);
    // Preconditions of the retry: the marking has made the note retryable and has already removed
    // the translation that storedNote gave it.
    ASSERT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    ASSERT_EQ(note->translatedText(), std::nullopt);
    loadModel();
    script({{" " + kRetrySpokenText.toStdString(), 0, 250}});

    std::optional<bool> activeWhileRunning;
    // Samples the set during the run, since the id is removed again by the time the retry ends.
    harness.virevidRuns.afterDecode = [&] {
        activeWhileRunning = state->activeVideoImportIDs().contains(note->id());
    };
    // Leaves a cancellation mark for this note, as if its import had been cancelled earlier. The
    // retry must still complete, and the mark must be gone afterwards.
    state->mediaImport().cancelledVideoImportIDs.insert(note->id());
    // Counted just before the retry, because preparing the note has saved the index too. What
    // matters is that the number does not grow.
    const int blockingBefore = blockingIndexSaves(log);
    runTask(state->dispatch().retryInterruptedVideoTranscription(note));
    // Waits for the gate as well as the task, so the checks below see the finished state.
    ASSERT_TRUE(spinUntil([&] { return !harness.transcriptionGate.activeLease(); }));

    EXPECT_EQ(blockingIndexSaves(log), blockingBefore) << "no save of the retry holds the window";
    EXPECT_EQ(activeWhileRunning, true);
    EXPECT_EQ(note->text(), kRetrySpokenText);
    EXPECT_EQ(note->videoImportRecoveryState(), std::nullopt);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
    EXPECT_TRUE(state->mediaImport().cancelledVideoImportIDs.isEmpty());
    // No import was requested, which shows that the extracted audio was used.
    EXPECT_TRUE(harness.videoImports.imports.isEmpty());
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), kRetrySpokenText);
    EXPECT_EQ(stored->videoImportRecoveryState(), std::nullopt);
}

// The retried transcription of the extracted audio hears nothing: the note
// ends as no speech once that save answered, and the import then ends too.
TEST_F(VirevidStateReTranscription, anInterruptedVideoWhoseRetryHearsNothingEndsAsNoSpeech) {
    if (!haveSpeech())
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::shared_ptr<Message> note = interruptedVideoNote();
    ASSERT_TRUE(note);
    loadModel();
    // An empty list with return code 0 is a decode that succeeds and finds nothing, so the result
    // is no speech and not a failure.
    script({});

    const int blockingBefore = blockingIndexSaves(log);
    runTask(state->dispatch().retryInterruptedVideoTranscription(note));
    ASSERT_TRUE(spinUntil([&] { return !harness.transcriptionGate.activeLease(); }));

    EXPECT_EQ(blockingIndexSaves(log), blockingBefore) << "no save of the retry holds the window";
    EXPECT_EQ(note->text(), StatusTexts::kNoSpeechDetected.text());
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::noSpeech);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(resolvedTranscriptionStatus(*stored), MessageTranscriptionStatus::noSpeech);
}

// No extracted audio and no way to reach the original video.
TEST_F(VirevidStateReTranscription, aVideoWhoseAudioAndSourceAreGoneBecomesSourceUnavailable) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported, std::nullopt);
    note->setOriginalVideoURLString(u"file:///nowhere/holiday.mp4"_s);
    // Refers to a file that is never written, so the retry finds neither audio nor a reachable
    // video.
    setAudioFileURL(*note, QUrl::fromLocalFile(normalizedRoot.path() + u"/gone.wav"_s), false, fixture.clock);
    publish(note);
    state->dispatch().markVideoImportIncomplete(*note, u"Extraction stopped"_s, true);
    // The note still counts as retryable at this point; it is the retry itself that finds the
    // source missing and moves it to sourceUnavailable.
    ASSERT_TRUE(canRetryVideoImport(*note));

    const int blockingBefore = blockingIndexSaves(log);
    runTask(state->dispatch().retryInterruptedVideoTranscription(note));
    EXPECT_EQ(blockingIndexSaves(log), blockingBefore) << "the written failure's save holds no window";
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::sourceUnavailable);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(note->videoImportErrorMessage());
    EXPECT_TRUE(harness.videoImports.imports.isEmpty());
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoImportRecoveryState(), VideoImportRecoveryState::sourceUnavailable);

    // "Choose Another Video…": the check's error reaches the caller and nothing is imported.
    harness.videoImports.checkError = Error(u"no_video_track"_s, u"The file has no video track."_s, u"x"_s);
    // The failing check must stop the replacement before an import is recorded, so the same call
    // can succeed once the error is removed.
    EXPECT_THROW(runTask(state->dispatch().replaceVideoAndReimport(note, QUrl::fromLocalFile(u"/tmp/other.mp4"_s))), Error);
    EXPECT_TRUE(harness.videoImports.imports.isEmpty());
    harness.videoImports.checkError.reset();
    runTask(state->dispatch().replaceVideoAndReimport(note, QUrl::fromLocalFile(u"/tmp/other.mp4"_s)));
    ASSERT_EQ(harness.videoImports.imports.size(), 1);
    // The chosen video goes into the existing note; no second note is made for it.
    EXPECT_EQ(harness.videoImports.imports.constFirst().replacing, note);
}

// The extracted audio is gone but the original video can be reached: it is
// imported again into the same note; an import that fails leaves the retry.
TEST_F(VirevidStateReTranscription, aVideoWithoutItsAudioIsImportedAgainFromTheOriginal) {
    FakeBookmarks bookmarks;
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported, std::nullopt);
    // The callback answers true for any path, so the clip counts as reachable although no such
    // file is created.
    note->setOriginalVideoAccess(std::make_unique<OriginalVideoAccess>(bookmarks, [](const QString&) { return true; }));
    note->setOriginalVideoURLString(u"file:///videos/clip.mov"_s);
    publish(note);
    state->dispatch().markVideoImportIncomplete(*note, std::nullopt, true);

    std::optional<VideoImportRecoveryState> stateDuringImport;
    // Reads the state at the moment the import is requested, because the note must already show as
    // active by then.
    harness.videoImports.onImport = [&](const FakeVideoImportControl::Import& import) {
        stateDuringImport = import.replacing->videoImportRecoveryState();
    };
    runTask(state->dispatch().retryInterruptedVideoTranscription(note));
    ASSERT_EQ(harness.videoImports.imports.size(), 1);
    EXPECT_EQ(harness.videoImports.imports.constFirst().video, QUrl::fromLocalFile(u"/videos/clip.mov"_s));
    EXPECT_EQ(harness.videoImports.imports.constFirst().replacing, note);
    EXPECT_EQ(stateDuringImport, VideoImportRecoveryState::active);

    // The import ended interrupted again; this time it cannot even start.
    state->dispatch().markVideoImportIncomplete(*note, std::nullopt, true);
    harness.videoImports.importError = Error(u"extraction_failed"_s, u"Extraction failed"_s, u"x"_s);
    runTask(state->dispatch().retryInterruptedVideoTranscription(note));
    // The request that ended in an error is recorded too, so the count goes from 1 to 2.
    EXPECT_EQ(harness.videoImports.imports.size(), 2);
    // A failed start must not leave the note showing as active, in memory or in the index, or it
    // could no longer be retried.
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_TRUE(canRetryVideoImport(*note));
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
}

// The library's repairs (a video note restored from the Recycle Bin while
// its import showed as running) use the state's own marking.
TEST_F(VirevidStateReTranscription, theLibrarysWorkControlMarksAVideoImportIncompleteThroughTheState) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported, std::nullopt);
    note->setOriginalVideoURLString(u"file:///videos/clip.mov"_s);
    // Puts the note in the middle of an import: active, with the placeholder text, and with a
    // translation that the marking has to remove.
    note->setVideoImportRecoveryState(VideoImportRecoveryState::active);
    note->setText(StatusTexts::kTranscribing.text());
    note->setTranslatedText(kRetryOldTranslation);
    publish(note);
    StateNoteWorkControl work(*state);
    work.markVideoImportIncomplete(*note, true);
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    // No message was passed, so this is the text used when the caller gives none.
    EXPECT_EQ(note->text(), u"Video import did not finish"_s);
    EXPECT_EQ(note->translatedText(), std::nullopt);
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);

    // A note in the Recycle Bin is left as it is.
    note->setIsDeleted(true);
    // Set back to active by hand, so that an unchanged value proves the call did nothing to a
    // deleted note.
    note->setVideoImportRecoveryState(VideoImportRecoveryState::active);
    work.markVideoImportIncomplete(*note, false);
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::active);
}

// The library asks the state's speaker identification which note it works on:
// none without one, else the note of its run in progress.
TEST_F(VirevidStateReTranscription, theLibrarysWorkControlNamesTheNoteWhoseSpeakersAreBeingIdentified) {
    // Stands in for speaker identification. Its id can be empty or set, which allows both an idle
    // and a busy activity to be tested with one object.
    class RunningIdentification final : public DiarizationActivity {
    public:
        std::optional<QUuid> activeMessageID() const override { return id; }
        std::optional<QUuid> stateMessageID() const override { return id; }
        DiarizationManagerState state() const override { return DiarizationManagerState::diarizing(0.5); }
        std::optional<QUuid> id;
    };
    StateNoteWorkControl work(*state);
    EXPECT_EQ(work.diarizationActiveMessageID(), std::nullopt);
    RunningIdentification running;
    state->diarizationActivity = &running;
    // An activity is attached but has no id yet, so the answer is the same as with no activity at
    // all.
    EXPECT_EQ(work.diarizationActiveMessageID(), std::nullopt);
    running.id = QUuid::createUuid();
    EXPECT_EQ(work.diarizationActiveMessageID(), running.id);
    // The state holds a plain pointer to a local object and outlives it, so the pointer is cleared
    // before the test body ends.
    state->diarizationActivity = nullptr;
}
