// A stored two-sided meeting transcribed again by the real app-wide state:
// espeak-ng speech on both tracks, each window behind the real
// transcription gate and recognised by the system speech backend over the
// machine's PocketSphinx models. The words are PocketSphinx's, so only
// their shape is asserted.
#include "state/StateHarness.h"
#include "state/StateSystemSpeech.h"

#include "MeetingCoordinatorFixture.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "library/record/Message.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "state/meeting/VirevidMeetingAppState.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace meeting_retranscription_speech_test {

// Recognition on a loaded two-core machine can take well over the usual bound.
constexpr std::chrono::seconds kRunBound(180);
// Also the length of the stored meeting and the upper limit for the end of each recognised
// segment.
constexpr double kTrackSeconds = 10;

// findExecutable returns an empty string when the program is not found; the tests that need spoken
// tracks then skip instead of failing.
bool espeakPresent() {
    return !QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty();
}

// The near side answers this long into the meeting.
constexpr double kAnswerSeconds = 4;

// `text` spoken `leadSeconds` into a 16 kHz mono track exactly
// kTrackSeconds long.
bool makeTrack(const QString& path, const QString& text, double leadSeconds = 0) {
    // Speech goes to a side file first; sox then puts the lead silence before it, adds
    // kTrackSeconds of silence after it and trims the result. With a 4 s lead and 3 s of speech
    // that is 17 s cut to 10 s. Padding by the whole length lets even very short speech fill the
    // track.
    const QString spoken = path + u".spoken.wav"_s;
    const bool made = SpeechFixtures::makeSpeechWav(spoken, text) &&
                      runTrackTool(u"sox"_s, {spoken, path, u"pad"_s, QString::number(leadSeconds),
                                              QString::number(kTrackSeconds), u"trim"_s, u"0"_s,
                                              QString::number(kTrackSeconds)});
    // Removed whether or not sox succeeded, so that only the padded track stays in the folder.
    QFile::remove(spoken);
    return made;
}

// Joins a coordinator to a real VirevidState and a real gate, with the remaining services taken
// from MeetingCoordinatorFakes. The fakes are a base class, so they exist before the members here
// and outlive them. Member order matters as well: makeState uses fixture, harness, speech, storage
// and gate, which must therefore be declared above state, appState and coordinator.
class MeetingReTranscriptionSpeech : public ::testing::Test, protected MeetingCoordinatorFakes {
protected:
    // appState needs a finished state to refer to, so state is assigned inside appState's
    // initialiser. That works only because state is declared first; declared later, its own
    // initialisation to null would drop the object again.
    MeetingReTranscriptionSpeech()
        : appState(*(state = makeState())), coordinator(services(appState, harness.clock)) {
        coordinator.configure();
    }
    // Pool work is waited for first and its posted results are delivered next, while the state
    // they may refer to is still alive. Only then is the state destroyed, and saves still pending
    // in the storage are waited for last.
    ~MeetingReTranscriptionSpeech() override {
        QThreadPool::globalInstance()->waitForDone();
        settle();
        state.reset();
        storage->waitForPendingSaves();
    }

    std::unique_ptr<VirevidState> makeState() {
        storage->setLegacyDataMigrated(true);
        // Set before the state is made, so that the state works behind the very gate the tests
        // inspect and occupy.
        harness.transcriptionGateOverride = &gate;
        return speech.makeState(harness, harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage),
                                *storage);
    }
    // Handling one event may post the next, so a single pass is not enough; 20 rounds work through
    // such chains without blocking.
    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The stored meeting: both tracks spoken, the old transcript, and its
    // note listed and saved in the library.
    ::testing::AssertionResult storeMeeting() {
        // The folder, the manifest and the note share this ID, which ties the note to its stored
        // meeting.
        const QUuid sessionID = QUuid::createUuid();
        // The note below carries the same instant as text and as seconds, so all three have to
        // change together.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        folder = *store.createSessionFolder(u"Review"_s, start, sessionID);
        const QString system = QDir(folder).filePath(u"system.wav"_s);
        const QString mic = QDir(folder).filePath(u"mic.wav"_s);
        if (!makeTrack(system, SpeechFixtures::kSentence) ||
            !makeTrack(mic, u"Thank you, that sounds good to me."_s, kAnswerSeconds))
            return ::testing::AssertionFailure() << "no speech fixture";
        MeetingTranscript transcript;
        transcript.sessionID = sessionID;
        transcript.meetingName = u"Review"_s;
        transcript.startDate = start;
        transcript.endDate = start.addSecs(static_cast<qint64>(kTrackSeconds));
        // Manifest and note both begin at revision 1; a successful run raises the manifest to 2
        // and a failed one leaves it at 1.
        transcript.contentRevision = 1;
        transcript.setTrackURLs(system, mic, true);
        // One recognisable old line, repeated in the note's text, which the failure test expects
        // to find again.
        transcript.segments = {{QUuid::createUuid(), SpeakerLabel::remote(), 0, 2, u"Old far"_s, std::nullopt}};
        store.saveManifest(transcript, folder);

        note = std::make_shared<Message>(QUuid::createUuid(), u"2027-01-15 08:00"_s, 1'800'000'000.0,
                                         MessageSourceType::meeting, std::nullopt);
        note->setMeetingSessionID(sessionID);
        note->setAudioFileURLString(QUrl::fromLocalFile(QDir(folder).filePath(u"combined.m4a"_s)).toString());
        note->setText(u"[00:00] Others: Old far"_s);
        // A translation of the old text: it has to go when new text replaces the old, and stay
        // when the run fails.
        note->setTranslatedText(u"Lointain"_s);
        note->setMeetingContentRevision(1);
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        // The message list has just been replaced, so the caches built over it are refreshed
        // before the library is saved.
        state->refreshMessageIndexCaches();
        if (!state->library().saveMessages())
            return ::testing::AssertionFailure() << "the library did not save";
        return ::testing::AssertionSuccess();
    }

    // Turns the event loop until the run ends, throws again whatever the run threw, and reads a
    // missing result as false. The driver gets pointers to the locals above it, so it is kept in
    // this scope while the loop turns.
    bool reTranscribe() {
        bool done = false;
        std::optional<bool> result;
        std::exception_ptr error;
        QCoro::Task<> driver = runtask_detail::drive(coordinator.reTranscribeMeeting(note), &result, &error, &done);
        EXPECT_TRUE(spinUntil([&] { return done; }, kRunBound)) << "the run did not end";
        if (error)
            std::rethrow_exception(error);
        return result.value_or(false);
    }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    std::unique_ptr<VirevidState> state;
    VirevidMeetingAppState appState;
    MeetingCoordinator coordinator;
    QString folder;
    std::shared_ptr<Message> note;
};

TEST_F(MeetingReTranscriptionSpeech, bothSidesAreRecognisedBehindTheGate) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    if (!espeakPresent())
        GTEST_SKIP() << "espeak-ng is not installed";
    ASSERT_TRUE(storeMeeting());
    ASSERT_TRUE(speech.publishEnglishReady(*state));

    ASSERT_TRUE(reTranscribe()) << log.lines().join(u'\n').toStdString();

    const MeetingTranscriptData manifest = readMeetingManifest(folder, LinuxFileOps::shared());
    EXPECT_EQ(manifest.contentRevision, 2);
    // The number and order of segments are left open; it is enough that each side turns up at
    // least once.
    bool remote = false;
    bool mine = false;
    for (const TranscriptSegment& segment : manifest.segments) {
        remote |= !segment.speaker.isMe();
        mine |= segment.speaker.isMe();
        EXPECT_FALSE(segment.text.trimmed().isEmpty());
        EXPECT_LE(segment.endTime, kTrackSeconds + 0.001);
        // The analyser times its utterances, so each line is where it was
        // said: the far side from the start, the answer only after its
        // silence, not both at the window's start.
        EXPECT_TRUE(segment.sentences.has_value()) << segment.text.toStdString();
        // The dividing line is 3 s, one second before the answer is spoken: the user's segments
        // start at or after it, the far side's before it.
        if (segment.speaker.isMe())
            EXPECT_GE(segment.startTime, kAnswerSeconds - 1) << segment.text.toStdString();
        else
            EXPECT_LT(segment.startTime, kAnswerSeconds - 1) << segment.text.toStdString();
        for (const MeetingTimedSentence& sentence : segment.sentences.value_or(QList<MeetingTimedSentence>{})) {
            EXPECT_GE(sentence.startTime, segment.startTime - 0.001);
            EXPECT_LE(sentence.endTime, segment.endTime + 0.001);
        }
    }
    EXPECT_TRUE(remote);
    EXPECT_TRUE(mine);
    EXPECT_TRUE(note->text().contains(u"] Me: "_s));
    EXPECT_TRUE(note->text().contains(u"] Others: "_s));
    EXPECT_FALSE(note->translatedText().has_value());
    // A finished run has to have given back both its gate lease and its budget token.
    EXPECT_FALSE(gate.activeLease().has_value());
    EXPECT_FALSE(state->meetings().meetingReTranscriptionBudgetToken.has_value());
    // The library read again holds the new text.
    storage->waitForPendingSaves();
    const std::shared_ptr<Message> stored = fixture.reloadedNote(*storage, note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), note->text());
}

// Another piece of engine work holds the gate past the chunk's 30 s wait:
// the window fails and the note keeps what it had.
TEST_F(MeetingReTranscriptionSpeech, aGateHeldElsewhereKeepsThePreviousTranscript) {
    // Only the spoken tracks are needed here; no model is checked for, since the window fails at
    // the gate before any recognition.
    if (!espeakPresent())
        GTEST_SKIP() << "espeak-ng is not installed";
    ASSERT_TRUE(storeMeeting());
    // Taken before the run begins, so that the run's chunk has to queue behind it.
    const TranscriptionOperationGate::Lease elsewhere =
        runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));

    // Driven by hand and not through reTranscribe, because the clock has to be moved while the run
    // is waiting.
    bool done = false;
    std::optional<bool> result;
    std::exception_ptr error;
    QCoro::Task<> driver = runtask_detail::drive(coordinator.reTranscribeMeeting(note), &result, &error, &done);
    // Moving the clock before the chunk is queued would spend the time before its wait had begun.
    ASSERT_TRUE(spinUntil([&] { return gate.queuedCount() == 1; }));
    // The note shows a placeholder during the run, so after a failure the old text has to be put
    // back, not merely left alone.
    EXPECT_EQ(note->text(), u"Transcribing..."_s);
    // 31 steps of one second pass the 30 s limit. Settling after each step lets the timeout be
    // acted on, and the loop ends early once the run is done.
    for (int step = 0; step < 31 && !done; ++step) {
        harness.clock.advance(1.0);
        settle();
    }
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // With true as the default, a run that gave no result fails this check too.
    EXPECT_FALSE(result.value_or(true));
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR] Chunk gate failed: "_s), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(note->text(), u"[00:00] Others: Old far"_s);
    EXPECT_EQ(note->translatedText(), u"Lointain"_s);
    const MeetingTranscriptData manifest = readMeetingManifest(folder, LinuxFileOps::shared());
    EXPECT_EQ(manifest.contentRevision, 1);
    EXPECT_EQ(manifest.segments.size(), 1);
    // Released only at the end, so the gate stayed occupied for the whole run.
    gate.release(elsewhere);
}

// A window goes to the active backend behind the gate for a meeting chunk;
// a language the backend refuses fails it at once, without a retry.
TEST_F(MeetingReTranscriptionSpeech, refusedLanguageFailsTheWindowWithoutRetry) {
    // Backend, language and loaded flag are set directly, so this test needs no stored meeting,
    // speech or installed model.
    state->setActiveBackend(u"virevid"_s);
    state->setSelectedLanguageCode(u"mai"_s);
    state->setModelLoaded(true);
    // 16'000 zero samples are one second of silence at 16 kHz; the language is refused whatever
    // the audio holds.
    const MeetingChunkTranscriptionOutcome outcome =
        runTask(appState.transcribeMeetingChunkGated(std::vector<float>(16'000, 0.0f)));
    EXPECT_EQ(outcome, MeetingChunkTranscriptionOutcome::failed());
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR] Deterministic chunk failure; retry skipped: mai: "_s), 1)
        << log.lines().join(u'\n').toStdString();
    // A refused language would be refused again, so the line that announces a retry must not
    // appear.
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR] Chunk transcription failed, retrying once: "_s), 0);
    EXPECT_TRUE(log.contains(u"[TranscriptionGate] acquired operation=meeting-chunk wait_ms=0 queued=0"_s))
        << log.lines().join(u'\n').toStdString();
    // The lease has to be given back on the failure path as well.
    EXPECT_FALSE(gate.activeLease().has_value());
}

} // namespace meeting_retranscription_speech_test
