#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"

#include "fakes/meeting/FakeMeetingTranscriptionPipeline.h"
#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only a CaptureError is turned into its kind; another exception passes through and fails the test
// by itself.
CaptureError::Kind captureFailureOf(QCoro::Task<> task) {
    try {
        runTask(std::move(task));
    } catch (const CaptureError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the task did not fail";
    // Reached only after the failure above is recorded. The value differs from the kind the caller
    // expects, so that check fails as well.
    return CaptureError::Kind::alreadyCapturing;
}

} // namespace

// Until the capture exists, a meeting start fails as one with no source.
TEST(NullMeetingCaptureManager, refusesEveryStartAndHasNothingToStop) {
    NullMeetingCaptureManager capture;
    MeetingCaptureManager& manager = capture;
    EXPECT_EQ(captureFailureOf(manager.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                                    {u"/nowhere/system.m4a"_s, std::nullopt})),
              CaptureError::Kind::noAvailableCaptureSource);
    EXPECT_FALSE(manager.isCapturing());
    try {
        // Stopping without a capture is an error, not an empty result, so the line after it must
        // not be reached.
        runTask(manager.stopCapture());
        ADD_FAILURE() << "a stop without capture returned a result";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::notCapturing);
        EXPECT_EQ(error.code(), u"not_capturing"_s);
    }
}

TEST(NullMeetingTranscriptionPipeline, givesNoTextAndNoPreview) {
    NullChunkedTranscriptionPipelineFactory factory;
    const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = factory.make(30);
    int reports = 0;
    // Both callbacks add to the same counter, so a single report from either would show.
    pipeline->onSegmentTranscribed = [&](const ChunkedTranscriptResult&) { return ++reports > 0; };
    pipeline->onWindowProcessed = [&](const ChunkedTranscriptionWindowResult&) { ++reports; };
    runTask(pipeline->prepareAppleSpeechAnalyzers(true));
    pipeline->start();
    pipeline->appendSamples(MeetingAudioStream::system, std::vector<float>(16000, 0.1f));
    runTask(pipeline->stop(std::nullopt));
    // Checked after the stop has run to its end, so that reports made while stopping would be
    // counted too.
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(pipeline->archiveLeadSamples().isEmpty());
    NullMeetingLivePreviewFactory previews;
    // The factory returns a null pointer, so its callers have to cope with having no preview.
    EXPECT_EQ(previews.make(true, {}, [] { return true; }, [] { return true; }), nullptr);
}

// The test capture and pipeline stand where the program's will.
TEST(MeetingNeighbourFakes, standInForTheCaptureAndThePipeline) {
    FakeMeetingCaptureManager capture;
    // Set before the start: this is the result that stopCapture hands back.
    capture.stopResult = MeetingCaptureStopResult{};
    capture.stopResult->systemURL = u"/s/system.m4a"_s;
    MeetingCaptureManager& manager = capture;
    runTask(manager.startCapture(u"us.zoom.xos"_s, false, MeetingAudioHostKind::app, {u"/s/system.m4a"_s, {}}));
    EXPECT_TRUE(manager.isCapturing());
    EXPECT_EQ(runTask(manager.stopCapture()).systemURL, u"/s/system.m4a"_s);
    manager.systemCapture().discardRecoveryFile();
    EXPECT_EQ(capture.discardedRecoveryFiles(), 1);

    FakeMeetingTranscriptionPipeline pipeline;
    // Samples are appended from a second thread. The join comes before the count is read, so all
    // 480 samples are in.
    std::thread delivery([&] { pipeline.appendSamples(MeetingAudioStream::microphone, std::vector<float>(480)); });
    delivery.join();
    EXPECT_EQ(pipeline.appended(MeetingAudioStream::microphone), 480);
    // No onSegmentTranscribed handler is set on this pipeline, and the delivery reports false.
    EXPECT_FALSE(pipeline.deliverSegment({SpeakerLabel::me(), 0, 1, u"hi"_s, std::nullopt, false}));

    FakeMeetingLivePreviewFactory previews;
    MeetingLivePreviewFactory& factory = previews;
    bool recording = true;
    const std::shared_ptr<MeetingLivePreviewController> preview =
        factory.make(false, {}, [&] { return recording; }, [] { return false; });
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(previews.made.back().controller, preview);
    EXPECT_FALSE(previews.made.back().includeMicrophone);
    // The lambda holds recording by reference and the fake keeps the lambda, so the change shows
    // in the next call.
    recording = false;
    EXPECT_FALSE(previews.made.back().isRecording());
}

TEST(NullScreenRecordingAccessResolver, grantsAsLinuxAsksNoPermission) {
    NullScreenRecordingAccessResolver resolver;
    // The answer comes as a task even though nothing is asked, so it has to be run before the
    // state can be read.
    EXPECT_EQ(runTask(resolver.resolveScreenRecordingAccessState(u"meeting_start"_s)).state,
              ScreenRecordingAccessState::granted);
}
