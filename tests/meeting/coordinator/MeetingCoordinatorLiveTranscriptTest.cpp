#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "meeting/store/MeetingLiveTranscriptReserve.h"
#include "support/LogCapture.h"

#include <thread>

using namespace Qt::Literals::StringLiterals;

class MeetingCoordinatorLiveTranscript : public MeetingCoordinatorFixture {
protected:
    void SetUp() override { startRecording(); }
};

TEST_F(MeetingCoordinatorLiveTranscript, textWithoutALetterIsNotKept) {
    struct Case {
        QString text;
        bool kept;
    };
    const Case cases[] = {
        {u"   \n\t "_s, false}, {u"…"_s, false}, {u"2024 12:30"_s, false}, {u"好"_s, true}, {u"  Hello \n"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype before = coordinator->activeTranscript()->segments.size();
        EXPECT_EQ(pipeline().deliverSegment(remoteSecond(c.text, 1.0, false)), c.kept);
        EXPECT_EQ(coordinator->activeTranscript()->segments.size(), before + (c.kept ? 1 : 0));
    }
    EXPECT_EQ(segmentTextsOf(coordinator->activeTranscript()->segments), (QStringList{u"好"_s, u"Hello"_s}));
}

// Text of a chunk window is in the manifest when the hook returns; when the
// disk refuses it, it stays in the transcript, the user is told, and the
// next save writes it.
TEST_F(MeetingCoordinatorLiveTranscript, aChunkWindowSegmentIsSavedAtOnceAndKeptWhenTheSaveFails) {
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"first words"_s, 0.0, false)));
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(folder()).segments), QStringList{u"first words"_s});
    EXPECT_TRUE(panel.storageProblems.isEmpty());

    LogCapture log;
    store.failingManifestSaves = 1;
    EXPECT_TRUE(pipeline().deliverSegment(remoteSecond(u"second words"_s, 2.0, false)));
    EXPECT_EQ(segmentTextsOf(coordinator->activeTranscript()->segments), (QStringList{u"first words"_s, u"second words"_s}));
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(folder()).segments), QStringList{u"first words"_s});
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to persist live transcript: "_s), 1);
    ASSERT_EQ(panel.storageProblems.size(), 1);
    EXPECT_EQ(panel.storageProblems.last(), MeetingCoordinator::storageProblemText(false));
    EXPECT_EQ(coordinator->storageProblem(), MeetingCoordinator::storageProblemText(false));

    // Tried again on its own, with no more text coming.
    clock.advance(2.0);
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(folder()).segments), (QStringList{u"first words"_s, u"second words"_s}));
    EXPECT_FALSE(coordinator->liveTranscriptSaveFailed());
    ASSERT_EQ(panel.storageProblems.size(), 2);
    EXPECT_EQ(panel.storageProblems.last(), std::nullopt) << "the notice goes once the disk takes the text";
    EXPECT_FALSE(coordinator->storageProblem().has_value());
}

// The lines a full disk keeps out of the manifest are in the session's
// reserve, where a kill cannot take them: a window's line when its hook
// returns, continuous text when its delayed save fails.
TEST_F(MeetingCoordinatorLiveTranscript, linesTheManifestCannotTakeAreInTheReserveBeforeAKillCouldTakeThem) {
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"saved words"_s, 0.0, false)));
    store.failingManifestSaves = 1000;
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"window words"_s, 2.0, false)));
    std::optional<MeetingUnsavedLines> kept = MeetingLiveTranscriptReserve::read(folder(), LinuxFileOps::shared());
    ASSERT_TRUE(kept);
    EXPECT_EQ(segmentTextsOf(kept->segments), QStringList{u"window words"_s});

    ASSERT_TRUE(pipeline().deliverSegment(
        transcribedPiece(SpeakerLabel::me(), u"continuous words"_s, 3.0, 4.0, true)));
    clock.advance(2.0);
    kept = MeetingLiveTranscriptReserve::read(folder(), LinuxFileOps::shared());
    ASSERT_TRUE(kept);
    EXPECT_EQ(segmentTextsOf(kept->segments), (QStringList{u"window words"_s, u"continuous words"_s}));
    EXPECT_EQ(kept->sessionID, coordinator->activeTranscript()->sessionID);

    // Once the disk takes the manifest, the reserve has nothing left to hold.
    store.failingManifestSaves = 0;
    clock.advance(2.0);
    EXPECT_EQ(manifestOnDisk(folder()).segments.size(), 3);
    EXPECT_FALSE(MeetingLiveTranscriptReserve::holdsLines(folder(), LinuxFileOps::shared()));
}

// A disk that stays full: every attempt fails, the notice is given once,
// nothing of the text is lost, and each 2 s another save is tried.
TEST_F(MeetingCoordinatorLiveTranscript, aDiskThatStaysFullIsToldOnceAndTriedAgainAndAgain) {
    store.failingManifestSaves = 1000;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(pipeline().deliverSegment(remoteSecond(u"words %1"_s.arg(i), i, i % 2 == 0)));
    const int before = store.manifestSaves;
    clock.advance(2.0);
    clock.advance(2.0);
    clock.advance(2.0);
    EXPECT_EQ(store.manifestSaves, before + 3);
    EXPECT_EQ(panel.storageProblems.size(), 1);
    EXPECT_EQ(coordinator->activeTranscript()->segments.size(), 5);

    store.failingManifestSaves = 0;
    clock.advance(2.0);
    EXPECT_EQ(manifestOnDisk(folder()).segments.size(), 5);
    EXPECT_EQ(panel.storageProblems.last(), std::nullopt);
}

// The delay counts from the first unsaved continuous segment; later ones
// join the pending save instead of pushing it back.
TEST_F(MeetingCoordinatorLiveTranscript, tenContinuousSegmentsWithinASecondGiveOneWriteTwoSecondsAfterTheFirst) {
    const int savesBefore = store.manifestSaves;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(pipeline().deliverSegment(remoteSecond(u"word %1"_s.arg(i), i * 0.1, true)));
        clock.advance(0.1);
    }
    EXPECT_EQ(store.manifestSaves, savesBefore);
    EXPECT_TRUE(coordinator->liveTranscriptSaveIsDirty());

    clock.advance(0.95);
    EXPECT_EQ(store.manifestSaves, savesBefore);
    clock.advance(0.05);
    EXPECT_EQ(store.manifestSaves, savesBefore + 1);
    EXPECT_EQ(manifestOnDisk(folder()).segments.size(), 10);
    EXPECT_FALSE(coordinator->liveTranscriptSaveIsDirty());

    clock.advance(10.0);
    EXPECT_EQ(store.manifestSaves, savesBefore + 1);
}

TEST_F(MeetingCoordinatorLiveTranscript, anImmediateSaveCancelsThePendingOneAndACleanTranscriptIsNotWritten) {
    const int savesBefore = store.manifestSaves;
    // The recording indicator's refresh runs beside the save.
    const int timersBefore = clock.pendingTimerCount();
    coordinator->persistLiveTranscript();
    EXPECT_EQ(store.manifestSaves, savesBefore);

    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"pending words"_s, 0.0, true)));
    coordinator->persistLiveTranscript();
    EXPECT_EQ(store.manifestSaves, savesBefore + 1);
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(folder()).segments), QStringList{u"pending words"_s});
    EXPECT_EQ(clock.pendingTimerCount(), timersBefore);
    clock.advance(5.0);
    EXPECT_EQ(store.manifestSaves, savesBefore + 1);
}

// Until a delayed save succeeds, continuous text is kept and dirty, and
// the save is tried again 2 s later whether or not more text comes.
TEST_F(MeetingCoordinatorLiveTranscript, aFailedDelayedSaveKeepsTheTextDirtyAndTriesAgain) {
    LogCapture log;
    store.failingManifestSaves = 1;
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"one"_s, 0.0, true)));
    clock.advance(2.0);
    EXPECT_TRUE(coordinator->liveTranscriptSaveFailed());
    EXPECT_TRUE(coordinator->liveTranscriptSaveIsDirty());
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to persist live transcript: "_s), 1);

    EXPECT_TRUE(pipeline().deliverSegment(remoteSecond(u"two"_s, 1.0, true)));
    EXPECT_EQ(coordinator->activeTranscript()->segments.size(), 2);
    clock.advance(2.0);
    EXPECT_FALSE(coordinator->liveTranscriptSaveFailed());
    EXPECT_FALSE(coordinator->liveTranscriptSaveIsDirty());
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(folder()).segments), (QStringList{u"one"_s, u"two"_s}));
}

// The hooks of a session that has ended must never write into the next.
TEST_F(MeetingCoordinatorLiveTranscript, aLateSegmentOfAnEarlierSessionIsIgnored) {
    // What the earlier session's pipeline still calls after its stop.
    const auto lateSegment = pipeline().onSegmentTranscribed;
    const auto lateWindow = pipeline().onWindowProcessed;
    ASSERT_TRUE(lateSegment);
    ASSERT_TRUE(lateWindow);
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_FALSE(lateSegment(remoteSecond(u"late words"_s, 3.0, false)));

    startRecording(MeetingApp::teams);
    const int savesBefore = store.manifestSaves;
    EXPECT_FALSE(lateSegment(remoteSecond(u"late words"_s, 3.0, false)));
    ChunkedTranscriptionWindowResult window;
    window.window = {0, 16000};
    lateWindow(window);
    EXPECT_TRUE(coordinator->activeTranscript()->segments.isEmpty());
    EXPECT_EQ(store.manifestSaves, savesBefore);
    EXPECT_EQ(coordinator->activeSessionJournal()->systemTrack.liveTranscriptionWindows, std::nullopt);
    EXPECT_TRUE(pipeline().deliverSegment(remoteSecond(u"current words"_s, 0.0, false)));
}

// The capture delivers samples on its own threads; they reach the pipeline
// without the GUI thread's help.
TEST_F(MeetingCoordinatorLiveTranscript, samplesFromACaptureThreadReachThePipelineWhileTheGuiThreadWaits) {
    ASSERT_TRUE(capture.onSystemAudioSamples);
    ASSERT_TRUE(capture.onMicAudioSamples);
    std::thread delivery([&] {
        const std::vector<float> samples(480, 0.25f);
        for (int i = 0; i < 10; ++i) {
            capture.onSystemAudioSamples(samples);
            capture.onMicAudioSamples(samples);
        }
    });
    delivery.join();
    EXPECT_EQ(pipeline().appended(MeetingAudioStream::system), 4800);
    EXPECT_EQ(pipeline().appended(MeetingAudioStream::microphone), 4800);
}

// The panel over the live transcript hears of every change as it lands,
// a segment saved and one whose save failed alike, and a marker.
TEST_F(MeetingCoordinatorLiveTranscript, everySegmentAndMarkerChangeReachesThePanel) {
    coordinator->reopenLiveTranscriptPanel();
    ASSERT_EQ(panel.shownTranscripts.size(), 1);
    ASSERT_EQ(panel.shownTranscripts.last(), coordinator->activeTranscript());
    panel.transcriptChangeSegmentCounts.clear();

    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"first words"_s, 0.0, false)));
    EXPECT_EQ(panel.transcriptChangeSegmentCounts, (QList<qsizetype>{1}));

    store.failingManifestSaves = 1;
    EXPECT_TRUE(pipeline().deliverSegment(remoteSecond(u"second words"_s, 2.0, false)));
    EXPECT_EQ(panel.transcriptChangeSegmentCounts, (QList<qsizetype>{1, 2}));

    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"continuous"_s, 3.0, true)));
    EXPECT_EQ(panel.transcriptChangeSegmentCounts.size(), 3);

    panel.transcriptChangeSegmentCounts.clear();
    ASSERT_TRUE(coordinator->addMarker());
    EXPECT_EQ(panel.transcriptChangeSegmentCounts.size(), 1);
    EXPECT_EQ(coordinator->activeTranscript()->markers.size(), 1);
}
