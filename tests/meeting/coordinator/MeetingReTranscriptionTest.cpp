#include "MeetingCoordinatorFixture.h"

#include "fakes/meeting/MeetingTrackFixtures.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace meeting_retranscription_test {

using Outcome = MeetingChunkTranscriptionOutcome;

// 40 s quiet tracks, made once and copied into each session folder.
class StoredTracks {
public:
    // The tracks are made on first use and then shared by later callers. If the constructor
    // throws, the static stays uninitialised and the next call tries again.
    static const StoredTracks& shared() {
        static const StoredTracks tracks;
        return tracks;
    }
    QString path(const QString& name) const { return m_dir.file(name); }

private:
    // Each track is 16 kHz, mono and 16 bit, so 40 s hold 640,000 samples. A run reads that as two
    // windows, 0 to 30 s and 30 to 40 s, which is where the call counts in the tests come from.
    StoredTracks() {
        for (const QString& name : {u"system.wav"_s, u"mic.wav"_s})
            if (!runTrackTool(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s,
                                         m_dir.file(name), u"synth"_s, u"40"_s, u"sine"_s, u"300"_s, u"vol"_s,
                                         u"0.1"_s}))
                throw std::runtime_error("cannot make the stored tracks");
    }
    TempDir m_dir;
};

// Names each window "<speaker hint> N" by the order of calls; a window
// index in `failAt` fails; `duringCall` runs inside the given call.
struct WindowScript {
    // Counts across both tracks, and across runs if a test starts more than one. In a two-track
    // run of 40 s, calls 0 and 1 are the system track and calls 2 and 3 the microphone track.
    int calls = 0;
    // Calls are numbered from 0, so -1 matches none and no window fails.
    int failAt = -1;
    std::function<void(int)> duringCall;
    // The text carries the call number and no speaker, so a result such as "Window 2 said this."
    // shows which call a segment came from.
    std::function<QString(int)> text = [](int call) { return u"Window %1 said this."_s.arg(call); };

    // The lambda holds a plain pointer to this script, so the script must outlive the runs that
    // use it. The samples are ignored: the outcome depends on the call number alone.
    MeetingWindowTranscriber transcriber() {
        return [this](std::vector<float>) -> QCoro::Task<Outcome> {
            // Counted before the hook and the failure check, so a failing window is included: with
            // failAt = 1 a run that stops there leaves calls at 2.
            const int call = calls++;
            if (duringCall)
                duringCall(call);
            // Tested after the hook, so a hook also runs for the window that fails.
            if (call == failAt)
                co_return Outcome::failed();
            co_return Outcome::completed(text(call), std::nullopt);
        };
    }
};

// Builds a lead at 16,000 samples per second, the rate of the stored tracks: 32,000 samples are 2
// s and 80,000 are 5 s.
MeetingSessionJournal::TimelineLead lead(qint64 systemSamples, qint64 microphoneSamples, bool applied) {
    MeetingSessionJournal::TimelineLead lead;
    lead.systemSamples = systemSamples;
    lead.microphoneSamples = microphoneSamples;
    lead.sampleRate = 16'000;
    lead.appliedToManifest = applied;
    return lead;
}

class MeetingReTranscriptionTest : public MeetingCoordinatorFixture {
protected:
    // Runs after the base fixture has built its fakes, which the new coordinator shares with the
    // one it replaces. The Markdown callback reads the flags when it is called, so a test can set
    // them after construction.
    MeetingReTranscriptionTest() {
        // The coordinator again, with a Markdown writer the tests control.
        coordinator = std::make_unique<MeetingCoordinator>(MeetingCoordinatorServices{
            .detector = detector, .captureManager = capture, .settings = settings, .promptWindow = prompt,
            .transcriptPanel = panel, .panels = panels, .store = store, .pipelines = pipelines,
            .livePreviews = previews, .sleepHold = sleep, .defaults = defaults, .appState = appState,
            .clock = clock, .timers = clock,
            .saveTranscriptMarkdown = [this](const MeetingTranscript& transcript, const QString& at,
                                              const QDateTime&) -> std::optional<QString> {
                // Recorded before any failure is decided, so a test can tell a writer that was
                // called and failed from one that was never reached.
                markdownRevisions.append(transcript.contentRevision);
                // By now the run has saved its new manifest, so the armed failure hits the save
                // after that one. Arming it earlier would fail the commit itself.
                if (failRollbackSave)
                    store.failingManifestSaves = 1;
                if (markdownFails)
                    return std::nullopt;
                // Only the path is returned; no Markdown file is written.
                return QDir(at).filePath(u"transcript.md"_s);
            }});
        coordinator->configure();
    }

    // A stored two-track meeting (or one with only its microphone track as
    // primary) with its note in the library.
    void storeMeeting(bool microphoneOnly = false, bool withEndDate = true) {
        // The end date is 40 s after the start, the same as the track length, so a normal run
        // finds its audio complete. Without it the run has to take the length from the tracks.
        sessionID = QUuid::createUuid();
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        folderPath = *store.createSessionFolder(u"Standup"_s, start, sessionID);
        MeetingTranscript transcript;
        transcript.sessionID = sessionID;
        transcript.meetingName = u"Standup"_s;
        transcript.startDate = start;
        if (withEndDate)
            transcript.endDate = start.addSecs(40);
        // Manifest and note both start at revision 3. A committed run shows as 4, and a 3
        // afterwards means that the old state was kept or put back.
        transcript.contentRevision = 3;
        transcript.summary = u"Old summary"_s;
        const QString mic = QDir(folderPath).filePath(u"mic.wav"_s);
        QFile::copy(StoredTracks::shared().path(u"mic.wav"_s), mic);
        if (microphoneOnly) {
            // The microphone file takes the primary place and there is no second track, so the
            // system file is not copied for this meeting.
            transcript.setTrackURLs(mic, std::nullopt, true);
            transcript.segments = {segment(SpeakerLabel::me(), 0, 5, u"Old mine"_s)};
        } else {
            const QString system = QDir(folderPath).filePath(u"system.wav"_s);
            QFile::copy(StoredTracks::shared().path(u"system.wav"_s), system);
            transcript.setTrackURLs(system, mic, true);
            transcript.segments = {segment(SpeakerLabel::remote(), 0, 5, u"Old far"_s),
                                   segment(SpeakerLabel::me(), 5, 9, u"Old mine"_s)};
        }
        // The copy kept in storedManifest is what expectPreviousKept compares the disk with, and
        // what the refusal cases edit and save again.
        store.saveManifest(transcript, folderPath);
        storedManifest = transcript;

        // The number is the meeting's start in seconds since the epoch; 1,700,000,000 is 22:13:20
        // UTC on 14 November 2023, which the title gives to the minute.
        note = std::make_shared<Message>(QUuid::createUuid(), u"2023-11-14 22:13"_s, 1'700'000'000.0,
                                         MessageSourceType::meeting, std::nullopt);
        note->setMeetingSessionID(sessionID);
        // This helper does not create the file named here; the tests work from the separate
        // tracks.
        note->setAudioFileURLString(QUrl::fromLocalFile(QDir(folderPath).filePath(u"combined.m4a"_s)).toString());
        note->setText(u"Old note text"_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:05.000]  Old far"_s);
        note->setTranslatedText(u"Texte ancien"_s);
        note->setMeetingContentRevision(3);
        appState.notes.append(note);
    }

    // Call after storeMeeting, whose session, note, start date and folder go into the journal. A
    // meeting with only its microphone track needs the system state set to missing, because a
    // valid one makes the coordinator refuse the run.
    void writeJournal(const MeetingSessionJournal::TimelineLead& lead,
                      MeetingSessionJournal::TrackState systemState = MeetingSessionJournal::TrackState::valid) {
        MeetingSessionJournal journal;
        journal.sessionID = sessionID;
        journal.messageID = note->id();
        journal.createdAt = storedManifest.startDate;
        journal.updatedAt = storedManifest.startDate;
        journal.systemTrack.relativePath = u"system.wav"_s;
        journal.systemTrack.state = systemState;
        // The store attaches the tracks the journal names as valid.
        MeetingSessionJournal::TrackRecord microphone;
        microphone.role = MeetingSessionJournal::TrackRole::microphone;
        microphone.relativePath = u"mic.wav"_s;
        microphone.state = MeetingSessionJournal::TrackState::valid;
        journal.microphoneTrack = microphone;
        journal.timelineLead = lead;
        meetingStore.writeSessionJournal(journal, folderPath);
    }

    static TranscriptSegment segment(SpeakerLabel speaker, double start, double end, const QString& text) {
        return {QUuid::createUuid(), std::move(speaker), start, end, text, std::nullopt};
    }

    // Waits for the run to end. True means that the new transcript was committed, even when the
    // library's own save failed afterwards. The count in the script carries on if this is called
    // twice.
    bool reTranscribe() { return runTask(coordinator->reTranscribeMeeting(note, script.transcriber())); }

    // Checks both halves of an abandoned run: the content is the old one in the note and on disk,
    // and the run has let go of the note and the model budget. It does not fit a run whose
    // rollback failed, since the manifest then stays at revision 4.
    void expectPreviousKept() {
        EXPECT_EQ(note->text(), u"Old note text"_s);
        EXPECT_EQ(note->translatedText(), u"Texte ancien"_s);
        EXPECT_EQ(note->timestampedText(), u"[00:00:00.000 --> 00:00:05.000]  Old far"_s);
        EXPECT_FALSE(note->persistedTranscriptOverride().has_value());
        EXPECT_EQ(manifestOnDisk(folderPath).segments, storedManifest.segments);
        EXPECT_EQ(manifestOnDisk(folderPath).contentRevision, 3);
        EXPECT_TRUE(coordinator->reTranscribingMessageIDs().isEmpty());
        EXPECT_FALSE(appState.budgetToken.has_value());
    }

    QUuid sessionID;
    QString folderPath;
    MeetingTranscript storedManifest;
    std::shared_ptr<Message> note;
    WindowScript script;
    // Revisions handed to the Markdown writer, in order of the calls. Empty means that the run
    // stopped before that step.
    QList<qint64> markdownRevisions;
    bool markdownFails = false;
    // The Markdown writer makes the next manifest save, the rollback's, fail.
    bool failRollbackSave = false;
    LogCapture log;
};

// The lead of 32,000 samples is 2 s and marked as applied, so the microphone windows at 0 to 30 s
// and 30 to 40 s land at 2 to 32 s and 32 to 42 s. The system windows stay where they are.
TEST_F(MeetingReTranscriptionTest, TwoTracksCommitManifestMarkdownNoteAndJournal) {
    storeMeeting();
    writeJournal(lead(32'000, 0, true));
    // Checked in each of the four windows, so the state has to hold for the whole run and not just
    // at its start.
    script.duringCall = [this](int) {
        // While the run lasts the views show the placeholder and the model
        // budget is the run's own.
        EXPECT_EQ(note->text(), u"Transcribing..."_s);
        EXPECT_FALSE(note->translatedText().has_value());
        EXPECT_TRUE(appState.budgetToken.has_value());
        EXPECT_TRUE(coordinator->reTranscribingMessageIDs().contains(note->id()));
        EXPECT_TRUE(coordinator->isMeetingLifecycleActive());
    };
    // storeMeeting has saved a manifest already, so only the difference counts: one save for the
    // commit.
    const int savesBefore = store.manifestSaves;
    QSignalSpy lifecycle(coordinator.get(), &MeetingCoordinator::meetingLifecycleActiveChanged);

    ASSERT_TRUE(reTranscribe());
    // Told as the run began and as it ended.
    EXPECT_EQ(lifecycle.count(), 2);
    EXPECT_FALSE(coordinator->isMeetingLifecycleActive());

    // Two windows of the system track, then two of the microphone track.
    EXPECT_EQ(script.calls, 4);
    const MeetingTranscript manifest = manifestOnDisk(folderPath);
    EXPECT_EQ(manifest.contentRevision, 4);
    // The summary belonged to the old segments and does not pass into the new revision.
    EXPECT_FALSE(manifest.summary.has_value());
    ASSERT_EQ(manifest.segments.size(), 4);
    EXPECT_EQ(manifest.segments[0].speaker, SpeakerLabel::remote());
    EXPECT_EQ(manifest.segments[1].startTime, 30);
    // The microphone side follows on the session clock, 2 s later, in its
    // own order after the far side.
    EXPECT_TRUE(manifest.segments[2].speaker.isMe());
    EXPECT_DOUBLE_EQ(manifest.segments[2].startTime, 2);
    EXPECT_DOUBLE_EQ(manifest.segments[3].startTime, 32);
    EXPECT_DOUBLE_EQ(manifest.segments[3].endTime, 42);
    EXPECT_EQ(store.manifestSaves, savesBefore + 1);
    EXPECT_EQ(markdownRevisions, (QList<qint64>{4}));

    // The note is ordered by start time, while the manifest keeps each track together. Starts of
    // 0, 30, 2 and 32 s therefore read as windows 0, 2, 1, 3.
    EXPECT_EQ(note->text(), u"[00:00] Others: Window 0 said this.\n[00:02] Me: Window 2 said this.\n"
                            u"[00:30] Others: Window 1 said this.\n[00:32] Me: Window 3 said this."_s);
    EXPECT_FALSE(note->translatedText().has_value());
    EXPECT_EQ(note->meetingContentRevision(), 4);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(appState.saveCount, 1);
    EXPECT_EQ(appState.budgetTokenHistory.size(), 2);
    EXPECT_FALSE(appState.budgetToken.has_value());
    EXPECT_TRUE(coordinator->reTranscribingMessageIDs().isEmpty());

    const MeetingSessionJournal journal = journalOnDisk(folderPath);
    // Must stop the test when empty, because the next line reads through the optional.
    ASSERT_TRUE(journal.echoSuppression.has_value());
    EXPECT_EQ(journal.echoSuppression->pass, MeetingEchoSuppressionPass::reTranscribe);
    // The system lead less the microphone lead: 32,000 - 0.
    EXPECT_EQ(journal.timelineLead->combinedMicrophoneOffsetSamples, 32'000);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe complete: 4 segments, revision 4"_s));
}

TEST_F(MeetingReTranscriptionTest, MicrophoneOnlyMeetingIsAllMineWithoutEchoSuppression) {
    storeMeeting(true);
    // The state is missing to agree with a folder that holds no system track.
    writeJournal(lead(0, 0, false),
                 MeetingSessionJournal::TrackState::missing);
    ASSERT_TRUE(reTranscribe());
    const MeetingTranscript manifest = manifestOnDisk(folderPath);
    ASSERT_EQ(manifest.segments.size(), 2);
    for (const TranscriptSegment& s : manifest.segments)
        EXPECT_TRUE(s.speaker.isMe());
    // With one track there is no far side to compare the microphone with, so the journal gets no
    // echo receipt.
    EXPECT_FALSE(journalOnDisk(folderPath).echoSuppression.has_value());
    EXPECT_EQ(log.countStartingWith(u"[MeetingEchoSuppression]"_s), 0);
    // Without a microphone track the note reads as paragraphs.
    EXPECT_EQ(note->text(), u"Window 0 said this.\n\nWindow 1 said this."_s);
}

TEST_F(MeetingReTranscriptionTest, WithoutEndTimeTheTracksGiveTheReadLengths) {
    storeMeeting(false, false);
    // The microphone started 5 s after the system side and is read that
    // much further; the lead was never applied, so nothing moves.
    writeJournal(lead(80'000, 0, false));
    // The lead is 80,000 / 16,000 = 5 s, so the microphone may be read to 40 + 5 = 45 s. Its file
    // ends at 40 s, which is why the last segment ends there and there are still four windows.
    ASSERT_TRUE(reTranscribe());
    EXPECT_EQ(script.calls, 4);
    EXPECT_TRUE(log.contains(
        u"[MeetingCoordinator] Re-transcribe: no end time — system track 40.0s, microphone read to 45.0s"_s));
    const MeetingTranscript manifest = manifestOnDisk(folderPath);
    ASSERT_EQ(manifest.segments.size(), 4);
    EXPECT_DOUBLE_EQ(manifest.segments[2].startTime, 0);
    EXPECT_DOUBLE_EQ(manifest.segments[3].endTime, 40);
    // The commit marks the lead as applied, with the offset that the new segments really carry,
    // which is zero.
    EXPECT_TRUE(journalOnDisk(folderPath).timelineLead->appliedToManifest);
    EXPECT_EQ(journalOnDisk(folderPath).timelineLead->combinedMicrophoneOffsetSamples, 0);
}

TEST_F(MeetingReTranscriptionTest, FailedWindowKeepsThePreviousTranscript) {
    storeMeeting();
    // Window 1 is the second of the system track, so the run gives up before it reads the
    // microphone track. Two calls prove it.
    script.failAt = 1;
    EXPECT_FALSE(reTranscribe());
    EXPECT_EQ(script.calls, 2);
    expectPreviousKept();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe incomplete or empty — keeping previous transcript"_s));
    // An incomplete run is dropped before the commit, so no Markdown is written.
    EXPECT_TRUE(markdownRevisions.isEmpty());
}

TEST_F(MeetingReTranscriptionTest, IncompletePrimaryTrackSkipsTheMicrophoneTrack) {
    storeMeeting();
    // A system track of 2 s where the meeting lasted 40 s.
    const QString system = QDir(folderPath).filePath(u"system.wav"_s);
    // QFile::copy does not overwrite an existing file, so the 40 s track has to go first.
    ASSERT_TRUE(QFile::remove(system));
    ASSERT_TRUE(QFile::copy(MeetingTrackFixtures::shared().path(u"system-recovery.wav"_s), system));
    EXPECT_FALSE(reTranscribe());
    // The 2 s track fills one window. A second call would mean that the microphone track was read
    // although the primary one had come up short.
    EXPECT_EQ(script.calls, 1);
    expectPreviousKept();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Streamed track ends at 2s of expected 40s — incomplete"_s));
}

TEST_F(MeetingReTranscriptionTest, NoSpeechAnywhereKeepsThePreviousTranscript) {
    storeMeeting();
    // Every window succeeds, but an ellipsis between spaces counts as no speech. The run ends with
    // no segments and must not replace the old transcript with an empty one.
    script.text = [](int) { return u" … "_s; };
    EXPECT_FALSE(reTranscribe());
    expectPreviousKept();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe incomplete or empty — keeping previous transcript"_s));
}

TEST_F(MeetingReTranscriptionTest, DeletionDuringTheRunLosesWriteBackAuthority) {
    storeMeeting();
    // Call 3 is the last window, so the transcription itself completes. The deletion is noticed
    // only when the run asks whether it may still write its result.
    script.duringCall = [this](int call) {
        if (call == 3)
            note->setIsDeleted(true);
    };
    EXPECT_FALSE(reTranscribe());
    EXPECT_EQ(script.calls, 4);
    note->setIsDeleted(false);
    expectPreviousKept();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe lost write-back authority — keeping previous transcript"_s));
}

TEST_F(MeetingReTranscriptionTest, MeetingStartDuringTheRunStopsAtTheNextWindow) {
    storeMeeting();
    // Holding the capture's start keeps the meeting in its starting state while the run goes on;
    // otherwise the start could finish before the run looks.
    capture.startHold.arm();
    script.duringCall = [this](int call) {
        if (call == 0) {
            coordinator->startMeeting(MeetingApp::zoom, false);
            // Spins the event loop inside the window's call until the start is under way. A failed
            // assertion here leaves only the lambda, not the test.
            ASSERT_TRUE(spinUntil([&] { return coordinator->isStartingMeeting(); }));
        }
    };
    EXPECT_FALSE(reTranscribe());
    // Window 0 still returns its text; the run stops before it asks for window 1.
    EXPECT_EQ(script.calls, 1);
    expectPreviousKept();
    // Released at the end so that the held start can go on.
    capture.startHold.release();
}

TEST_F(MeetingReTranscriptionTest, MarkdownFailureRollsTheManifestBack) {
    storeMeeting();
    markdownFails = true;
    EXPECT_FALSE(reTranscribe());
    // The writer was given revision 4, so the new manifest was saved first and revision 3 on disk
    // is the result of the rollback.
    EXPECT_EQ(markdownRevisions, (QList<qint64>{4}));
    expectPreviousKept();
    // The commit removes the summary, so finding it again shows that the whole old manifest came
    // back and not just its segments.
    EXPECT_EQ(manifestOnDisk(folderPath).summary, u"Old summary"_s);
}

TEST_F(MeetingReTranscriptionTest, MarkdownFailureWithAFailedRollbackKeepsTheNote) {
    storeMeeting();
    markdownFails = true;
    // The commit's save succeeds, the Markdown fails, and then the save that should restore the
    // manifest fails too. Note and manifest end up at different revisions, which is why the checks
    // are spelled out here.
    failRollbackSave = true;
    EXPECT_FALSE(reTranscribe());
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Re-transcribe rollback save failed: "_s), 1);
    EXPECT_EQ(note->text(), u"Old note text"_s);
    EXPECT_EQ(note->translatedText(), u"Texte ancien"_s);
    EXPECT_FALSE(note->persistedTranscriptOverride().has_value());
    // The manifest on disk keeps the new segments.
    EXPECT_EQ(manifestOnDisk(folderPath).contentRevision, 4);
    EXPECT_TRUE(coordinator->reTranscribingMessageIDs().isEmpty());
}

TEST_F(MeetingReTranscriptionTest, ManifestSaveFailureKeepsEverything) {
    storeMeeting();
    // Armed in the last window, so that the next manifest save is the run's commit and not the one
    // made by storeMeeting.
    script.duringCall = [this](int call) {
        if (call == 3)
            store.failingManifestSaves = 1;
    };
    EXPECT_FALSE(reTranscribe());
    expectPreviousKept();
    EXPECT_EQ(log.countStartingWith(
                  u"[MeetingCoordinator] Re-transcribe: manifest save failed — keeping previous transcript: "_s),
              1);
    // The manifest is saved before the Markdown, so a failed save leaves the writer uncalled.
    EXPECT_TRUE(markdownRevisions.isEmpty());
}

TEST_F(MeetingReTranscriptionTest, LibrarySaveFailureLeavesTheCommitStanding) {
    storeMeeting();
    appState.saveSucceeds = false;
    // The manifest on disk decides the result: once it is saved, a failed library save is logged
    // and the run still returns true.
    EXPECT_TRUE(reTranscribe());
    EXPECT_EQ(manifestOnDisk(folderPath).contentRevision, 4);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe manifest committed; Message mirror persistence deferred"_s));
}

// The run lasts until the library's save of the note answered: a second run
// of the note is refused meanwhile, and the echo receipt reaches the journal
// only after the answer.
TEST_F(MeetingReTranscriptionTest, TheRunLastsUntilTheLibrarySaveAnswered) {
    storeMeeting();
    writeJournal(lead(32'000, 0, true));
    appState.saveHold.arm();
    // Starts the run without waiting for its end, so the test can look at it while the library
    // save is held.
    RunningTask<bool> running(coordinator->reTranscribeMeeting(note, script.transcriber()));
    ASSERT_TRUE(spinUntil([&] { return appState.saveHold.isWaiting(); }));

    EXPECT_EQ(note->meetingContentRevision(), 4) << "the note holds the new transcript before its save";
    EXPECT_TRUE(coordinator->reTranscribingMessageIDs().contains(note->id()));
    EXPECT_TRUE(coordinator->isMeetingLifecycleActive());
    EXPECT_FALSE(journalOnDisk(folderPath).echoSuppression.has_value());
    // Refused because the note is still listed as being re-transcribed. The save count of 1 below
    // shows that the second call did not reach a save.
    EXPECT_FALSE(runTask(coordinator->reTranscribeMeeting(note, script.transcriber())));
    EXPECT_EQ(appState.saveCount, 1);

    appState.saveHold.release();
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    EXPECT_TRUE(running.result());
    EXPECT_TRUE(coordinator->reTranscribingMessageIDs().isEmpty());
    EXPECT_FALSE(appState.budgetToken.has_value());
    ASSERT_TRUE(journalOnDisk(folderPath).echoSuppression.has_value());
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Re-transcribe complete: 4 segments, revision 4"_s));
}

// The fault mended: a library save during the run stores the note as it was,
// never the placeholder nor a lost translation.
TEST_F(MeetingReTranscriptionTest, LibrarySaveDuringTheRunStoresTheSnapshot) {
    storeMeeting();
    note->setTranscriptionFailureDetail(std::nullopt);
    std::optional<MessagePersistenceSnapshot> during;
    // The hook refers to a local of this test, which holds because the run ends before the local
    // goes out of scope.
    script.duringCall = [&](int call) {
        // Taken in the second window, when the note itself shows the placeholder. The snapshot has
        // to give the old text, translation and timestamps.
        if (call == 1)
            during = makePersistenceSnapshot(*note);
    };
    ASSERT_TRUE(reTranscribe());
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->text, u"Old note text"_s);
    EXPECT_EQ(during->translatedText, u"Texte ancien"_s);
    EXPECT_EQ(during->timestampedText, u"[00:00:00.000 --> 00:00:05.000]  Old far"_s);
    // After the commit the row holds the new text, and the translation's key is absent rather than
    // empty.
    const QJsonObject row = messageRowJson(*note);
    EXPECT_TRUE(row.value(u"text"_s).toString().startsWith(u"[00:00] Others: Window 0"_s));
    EXPECT_FALSE(row.contains(u"translatedText"_s));
}

// One value for each condition that stops a run. A new value needs its branch in arrange and its
// entry in the list of cases.
enum class Refusal {
    notAMeetingNote,
    noManifest,
    noteInRecycleBin,
    noState,
    meetingRecording,
    otherSession,
    primaryTrackMissing,
    microphoneTrackMissing,
    microphoneOnlyWithTheOtherSide,
    microphoneOnlyWithAValidSystemTrack,
    noDuration,
};

// One refusal and the start of the log line it must leave. The line is matched as a prefix, so a
// message that ends in a varying reason is given only up to that reason.
struct RefusalCase {
    const char* name;
    Refusal refusal;
    // Empty: refused without a word.
    QString line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class MeetingReTranscriptionRefusal : public MeetingReTranscriptionTest,
                                      public testing::WithParamInterface<RefusalCase> {
protected:
    // Asked before the meeting is stored, because these cases need a folder without a system track
    // from the start.
    bool microphoneOnly(Refusal refusal) const {
        return refusal == Refusal::microphoneOnlyWithTheOtherSide ||
               refusal == Refusal::microphoneOnlyWithAValidSystemTrack;
    }
    // Spoils one condition of a meeting that could otherwise be re-transcribed, so it has to run
    // after storeMeeting and before the run.
    void arrange(Refusal refusal) {
        const QDir folder(folderPath);
        switch (refusal) {
        case Refusal::notAMeetingNote:
            note->setMeetingSessionID(std::nullopt);
            break;
        case Refusal::noManifest:
            QFile::remove(folder.filePath(u"manifest.json"_s));
            // The folder and its tracks remain; only the manifest is gone. This is refused without
            // a log line.
            break;
        case Refusal::noteInRecycleBin:
            note->setIsDeleted(true);
            break;
        case Refusal::noState:
            appState.available = false;
            break;
        case Refusal::meetingRecording:
            startRecording();
            break;
        case Refusal::otherSession:
            // The note now names a session other than the one in the stored manifest, so the
            // manifest cannot be loaded for it.
            note->setMeetingSessionID(QUuid::createUuid());
            break;
        case Refusal::primaryTrackMissing:
            QFile::remove(folder.filePath(u"system.wav"_s));
            break;
        case Refusal::microphoneTrackMissing:
            QFile::remove(folder.filePath(u"mic.wav"_s));
            break;
        case Refusal::microphoneOnlyWithTheOtherSide:
            // A run on the microphone alone could not bring back this far segment, so the old
            // transcript has to stay.
            storedManifest.segments.append(segment(SpeakerLabel::remote(), 6, 8, u"Far"_s));
            store.saveManifest(storedManifest, folderPath);
            break;
        case Refusal::microphoneOnlyWithAValidSystemTrack:
            // The journal calls the system track valid, but the meeting was stored without that
            // file.
            writeJournal(lead(0, 0, false), MeetingSessionJournal::TrackState::valid);
            break;
        // Takes away both sources of the length: the end date, and a primary track that can be
        // read. The file is kept, with other bytes, because removing it would give the refusal for
        // a missing track instead. It closes at the end of this block, so the bytes are written
        // before the run starts.
        case Refusal::noDuration: {
            storedManifest.endDate.reset();
            store.saveManifest(storedManifest, folderPath);
            QFile system(folder.filePath(u"system.wav"_s));
            ASSERT_TRUE(system.open(QIODevice::WriteOnly | QIODevice::Truncate));
            system.write("not audio at all, just bytes");
            break;
        }
        }
    }
};

TEST_P(MeetingReTranscriptionRefusal, RefusesAndKeepsTheNote) {
    const RefusalCase& c = GetParam();
    storeMeeting(microphoneOnly(c.refusal));
    arrange(c.refusal);
    EXPECT_FALSE(reTranscribe());
    // No window was asked for, so the refusal came before any transcription.
    EXPECT_EQ(script.calls, 0);
    EXPECT_EQ(note->text(), u"Old note text"_s);
    EXPECT_EQ(note->translatedText(), u"Texte ancien"_s);
    // An empty history shows that the budget was never taken, which a look at the current token
    // alone could not tell from taken and given back.
    EXPECT_TRUE(appState.budgetTokenHistory.isEmpty());
    // A silent refusal must leave no line with the common start; the others must leave their own
    // line exactly once.
    if (c.line.isEmpty())
        EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Re-transcribe"_s), 0);
    else
        EXPECT_EQ(log.countStartingWith(c.line), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(coordinator->reTranscribingMessageIDs().isEmpty());
}

// Start shared by the refusals of a meeting with only its microphone track. The ending added in
// each case tells which rule refused it.
const QString kMicrophoneOnly = u"[MeetingCoordinator] Re-transcribe: only the microphone track is available and the "_s;

// The order of the cases gives their index in the test names, as no name generator is passed; the
// readable name appears through PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingReTranscriptionRefusal,
    testing::Values(
        RefusalCase{"NotAMeetingNote", Refusal::notAMeetingNote, {}},
        RefusalCase{"NoManifest", Refusal::noManifest, {}},
        RefusalCase{"NoteInRecycleBin", Refusal::noteInRecycleBin,
                    u"[MeetingCoordinator] Re-transcribe rejected: message inactive or no state"_s},
        RefusalCase{"NoState", Refusal::noState,
                    u"[MeetingCoordinator] Re-transcribe rejected: message inactive or no state"_s},
        RefusalCase{"MeetingRecording", Refusal::meetingRecording,
                    u"[MeetingCoordinator] Re-transcribe rejected: meeting lifecycle active"_s},
        RefusalCase{"OtherSession", Refusal::otherSession,
                    u"[MeetingCoordinator] Re-transcribe: manifest load failed: "_s},
        RefusalCase{"PrimaryTrackMissing", Refusal::primaryTrackMissing,
                    u"[MeetingCoordinator] Re-transcribe: primary audio track missing"_s},
        RefusalCase{"MicrophoneTrackMissing", Refusal::microphoneTrackMissing,
                    u"[MeetingCoordinator] Re-transcribe: manifest mic track is missing — keeping previous transcript"_s},
        RefusalCase{"MicrophoneOnlyWithTheOtherSide", Refusal::microphoneOnlyWithTheOtherSide,
                    kMicrophoneOnly + u"transcript holds the other side's speech — keeping previous transcript"_s},
        RefusalCase{"MicrophoneOnlyWithAValidSystemTrack", Refusal::microphoneOnlyWithAValidSystemTrack,
                    kMicrophoneOnly + u"journal's valid system track is missing — keeping previous transcript"_s},
        RefusalCase{"NoDuration", Refusal::noDuration,
                    u"[MeetingCoordinator] Re-transcribe: cannot determine duration"_s}));

} // namespace meeting_retranscription_test
