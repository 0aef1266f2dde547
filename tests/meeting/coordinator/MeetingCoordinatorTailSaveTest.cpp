// A tail the stop transcribes is on the panel as soon as it is merged, and
// on disk as soon: a kill while the next tail is read keeps it.

#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "fakes/meeting/MeetingTrackFixtures.h"
#include "meeting/capture/MeetingCaptureStopResult.h"
#include "support/RequiredTools.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace meeting_tail_save_test {

using Outcome = MeetingChunkTranscriptionOutcome;

// The window transcriber of the stop's tails: the far side's tail first,
// then the near side's, whose window is where the manifest on disk is read.
struct TailProbe {
    QString folder;
    int windows = 0;
    std::optional<MeetingTranscriptData> onDiskAtSecondTail;
};

QCoro::Task<Outcome> probedTailWindow(TailProbe* probe, std::vector<float>) {
    ++probe->windows;
    if (probe->windows == 1)
        co_return Outcome::completed(u"far tail"_s, std::nullopt);
    if (!probe->onDiskAtSecondTail)
        probe->onDiskAtSecondTail = readMeetingManifest(probe->folder, LinuxFileOps::shared());
    co_return Outcome::completed(u"near tail"_s, std::nullopt);
}

bool hasText(const QList<TranscriptSegment>& segments, const QString& text) {
    return std::any_of(segments.begin(), segments.end(),
                       [&](const TranscriptSegment& segment) { return segment.text == text; });
}

} // namespace meeting_tail_save_test

using namespace meeting_tail_save_test;

class MeetingTailSave : public MeetingCoordinatorFixture {
protected:
    // The app-wide state, which transcribes the tails, reaches the coordinator.
    MeetingTailSave() { coordinator->configure(); }
};

TEST_F(MeetingTailSave, aMergedTailIsOnDiskBeforeTheNextTailIsRead) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    TailProbe probe;
    appState.chunkTranscriber = [&probe](std::vector<float> samples) {
        return probedTailWindow(&probe, std::move(samples));
    };
    startRecording();
    ChunkedTranscriptResult early;
    early.source = SpeakerLabel::remote();
    early.startTime = 0.1;
    early.endTime = 0.4;
    early.text = u"early words"_s;
    ASSERT_TRUE(pipeline().deliverSegment(early));
    probe.folder = folder();

    // No live windows were journaled: both tracks are read again from 0.
    MeetingCaptureStopResult result;
    result.systemURL = QDir(probe.folder).filePath(u"system.m4a"_s);
    result.micURL = QDir(probe.folder).filePath(u"mic.wav"_s);
    ASSERT_TRUE(QFile::copy(MeetingTrackFixtures::shared().path(u"system.m4a"_s), result.systemURL));
    ASSERT_TRUE(QFile::copy(MeetingTrackFixtures::shared().path(u"mic.wav"_s), *result.micURL));
    result.duration = 2;
    result.systemTrackFinalized = true;
    result.trackReceipts.system = twoSecondCapturedTrack();
    result.trackReceipts.microphone = twoSecondCapturedTrack();
    capture.stopResult = result;
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy() && !coordinator->activeSessionJournal(); }));

    ASSERT_EQ(probe.windows, 2);
    ASSERT_TRUE(probe.onDiskAtSecondTail);
    EXPECT_TRUE(hasText(probe.onDiskAtSecondTail->segments, u"far tail"_s));
    EXPECT_FALSE(hasText(probe.onDiskAtSecondTail->segments, u"near tail"_s));
    // The far side's tail replaced its live text from the tail's start.
    EXPECT_FALSE(hasText(probe.onDiskAtSecondTail->segments, u"early words"_s));
    const MeetingTranscript committed = manifestOnDisk(probe.folder);
    EXPECT_TRUE(hasText(committed.segments, u"far tail"_s));
    EXPECT_TRUE(hasText(committed.segments, u"near tail"_s));
}
