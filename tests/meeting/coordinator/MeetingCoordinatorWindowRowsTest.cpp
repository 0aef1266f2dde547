// The text of a saved chunk window placed on the live preview's board,
// where the preview left a gap: the "window_row" event and the publish.
#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "voicetyping/MeetingLivePreviewBoard.h"
#include "voicetyping/MeetingLivePreviewController.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "meeting/RecoveredMeetingTranscript.h"

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace meeting_coordinator_window_rows_test {
namespace {

QStringList rowTexts(const std::vector<MeetingLivePreviewBoard::Row>& rows) {
    QStringList texts;
    for (const MeetingLivePreviewBoard::Row& row : rows)
        texts.append(row.text);
    return texts;
}

// Speech-like to the preview's cutter: a steady 250 Hz tone, then silence.
std::vector<float> spokenStretch(double speechSeconds, double pauseSeconds) {
    std::vector<float> samples(static_cast<size_t>(std::llround((speechSeconds + pauseSeconds) * 16000)), 0.0f);
    const size_t speech = static_cast<size_t>(std::llround(speechSeconds * 16000));
    for (size_t i = 0; i < speech; ++i)
        samples[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * double(i % 64) / 64.0));
    return samples;
}

QCoro::Task<bool> finishedRound(QCoro::Task<> round) {
    co_await std::move(round);
    co_return true;
}

QStringList segmentTexts(const MeetingTranscript& transcript) {
    QStringList texts;
    for (const TranscriptSegment& segment : transcript.segments)
        texts.append(segment.text);
    return texts;
}

} // namespace

// The fixture's coordinator, rebuilt over a factory of real previews,
// configured so that it reads the app state's Parakeet backend, and
// recording: its session has a preview.
class MeetingCoordinatorWindowRows : public MeetingCoordinatorFixture {
protected:
    MeetingCoordinatorWindowRows() {
        coordinator.reset();
        coordinator = std::make_unique<MeetingCoordinator>(MeetingCoordinatorServices{
            detector, capture, settings, prompt, panel, panels, store, pipelines, livePreviews, sleep, defaults,
            appState, clock, clock});
        coordinator->configure();
    }
    ~MeetingCoordinatorWindowRows() override {
        // The previews live on the factory's clock, a member of this class:
        // the recording coordinator goes first, and the base's teardown
        // finds an idle one over the fixture's own factory.
        capture.startHold.release();
        capture.stopHold.release();
        spinUntil([&] {
            return coordinator->startStopActivity().starts() == 0 && coordinator->startStopActivity().stops() == 0;
        });
        coordinator = std::make_unique<MeetingCoordinator>(services(appState, clock));
    }
    void SetUp() override {
        startRecording();
        ASSERT_EQ(livePreviews.made.size(), 1u);
        ASSERT_EQ(coordinator->livePreview(), livePreviews.made.back().controller);
    }

    MeetingLivePreviewController& preview() { return *livePreviews.made.back().controller; }
    std::vector<MeetingLivePreviewController::Event> windowRows() const {
        std::vector<MeetingLivePreviewController::Event> rows;
        for (const MeetingLivePreviewController::Event& event : *livePreviews.made.back().events) {
            if (event.kind == u"window_row"_s)
                rows.push_back(event);
        }
        return rows;
    }

    // One preview round over what the tap holds; the scripted engine
    // answers at once.
    void previewRound() {
        panel.visible = true;
        bool done = false;
        auto round = [](QCoro::Task<bool> task, bool* flag) -> QCoro::Task<> { *flag = co_await std::move(task); };
        QCoro::Task<> running = round(finishedRound(preview().tick()), &done);
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }
    // What a kill leaves for the recovery: the manifest once the live save
    // delay has passed.
    MeetingTranscript manifestAfterSaveDelay() {
        clock.advance(std::chrono::milliseconds(2100));
        return manifestOnDisk(folder());
    }

    FakeMeetingLivePreviewFactory livePreviews;
};

TEST_F(MeetingCoordinatorWindowRows, aSavedWindowFillsThePreviewsGapAndIsPublished) {
    struct Case {
        const char* name;
        SpeakerLabel source;
        MeetingAudioStream stream;
    };
    const Case cases[] = {
        {"the other side", SpeakerLabel::remote(), MeetingAudioStream::system},
        {"the user", SpeakerLabel::me(), MeetingAudioStream::microphone},
    };
    double at = 10.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t rowsBefore = windowRows().size();
        preview().board().openGap(c.stream, at);
        preview().board().closeGap(c.stream, at + 30.0);
        livePreviews.clock.advance(1.5);

        ASSERT_TRUE(pipeline().deliverSegment(transcribedPiece(c.source, u"  Shall we begin?\n"_s, at + 0.2, at + 29.8)));

        const std::vector<MeetingLivePreviewController::Event> rows = windowRows();
        ASSERT_EQ(rows.size(), rowsBefore + 1);
        const MeetingLivePreviewController::Event& row = rows.back();
        EXPECT_EQ(row.stream, c.stream);
        EXPECT_EQ(row.start, at + 0.2);
        EXPECT_EQ(row.end, at + 29.8);
        EXPECT_EQ(row.text, u"Shall we begin?"_s);
        EXPECT_EQ(row.time, preview().clock());
        EXPECT_FALSE(row.seconds || row.samples || row.reason);
        // Published: the feed shows what the board holds.
        EXPECT_EQ(rowTexts(preview().feed().rows()), rowTexts(preview().board().rows()));
        EXPECT_TRUE(rowTexts(preview().feed().rows()).contains(u"Shall we begin?"_s));
        at += 60.0;
    }
}

// Only a window whose text is kept, and only over a gap it covers, goes to
// the board; anything else leaves board, feed and events alone.
TEST_F(MeetingCoordinatorWindowRows, windowTextThatFillsNoGapLeavesThePreviewAlone) {
    preview().board().openGap(MeetingAudioStream::system, 100.0);
    preview().board().closeGap(MeetingAudioStream::system, 130.0);
    const MeetingLivePreviewBoard before = preview().board();
    int notices = 0;
    QObject::connect(&preview().feed(), &MeetingLivePreviewFeed::rowsChanged, [&notices] { ++notices; });

    struct Case {
        const char* name;
        ChunkedTranscriptResult result;
        bool kept;
    };
    const Case cases[] = {
        {"another track's gap", transcribedPiece(SpeakerLabel::me(), u"Hello"_s, 100.2, 129.8), true},
        {"beside the gap", transcribedPiece(SpeakerLabel::remote(), u"Hello"_s, 140.0, 170.0), true},
        {"a gap it overruns", transcribedPiece(SpeakerLabel::remote(), u"Hello"_s, 100.0, 131.0), true},
        {"continuous live text", transcribedPiece(SpeakerLabel::remote(), u"Hello"_s, 100.2, 129.8, true), true},
        {"no letter", transcribedPiece(SpeakerLabel::remote(), u"…"_s, 100.2, 129.8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pipeline().deliverSegment(c.result), c.kept);
        EXPECT_TRUE(windowRows().empty());
        EXPECT_EQ(preview().board(), before);
        EXPECT_EQ(notices, 0);
    }
}

// A kill of a Parakeet meeting between two windows: what the preview showed
// is in the manifest the recovery makes the note from, on both sides.
TEST_F(MeetingCoordinatorWindowRows, thePreviewsRowsReachTheManifestAKillLeaves) {
    livePreviews.engine->outcomes = {MeetingPreviewCallOutcome::text(u"Shall we begin?"_s)};
    preview().tap()->append(spokenStretch(3.0, 1.0), MeetingAudioStream::system);
    previewRound();
    ASSERT_TRUE(rowTexts(preview().board().rows()).contains(u"Shall we begin?"_s) ||
                preview().board().openText(MeetingAudioStream::system) == u"Shall we begin?"_s);

    const MeetingTranscript killed = manifestAfterSaveDelay();
    ASSERT_EQ(killed.segments.size(), 1);
    const TranscriptSegment& row = killed.segments.front();
    EXPECT_EQ(row.text, u"Shall we begin?"_s);
    EXPECT_TRUE(row.speaker == SpeakerLabel::remote());
    EXPECT_GE(row.startTime, 0.0);
    EXPECT_GT(row.endTime, row.startTime);
    EXPECT_LE(row.endTime, 4.0);
    const std::optional<RecoveredMeetingTranscript::NoteTexts> note =
        RecoveredMeetingTranscript::fromTranscript(killed).noteTexts(true);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->displayText.contains(u"Shall we begin?"_s));
}

// The window's own text replaces the preview's over the stretch it covers,
// in the same save, so the manifest never holds both; the preview's text
// past the window stays.
TEST_F(MeetingCoordinatorWindowRows, aWindowsTextReplacesThePreviewsTextItCovers) {
    livePreviews.engine->outcomes = {MeetingPreviewCallOutcome::text(u"Shall we begin?"_s),
                                     MeetingPreviewCallOutcome::text(u"Yes, let us."_s)};
    preview().tap()->append(spokenStretch(3.0, 1.0), MeetingAudioStream::system);
    previewRound();
    preview().tap()->append(spokenStretch(3.0, 1.0), MeetingAudioStream::microphone);
    previewRound();
    ASSERT_EQ(segmentTexts(manifestAfterSaveDelay()), (QStringList{u"Shall we begin?"_s, u"Yes, let us."_s}));

    ASSERT_TRUE(pipeline().deliverSegment(transcribedPiece(SpeakerLabel::remote(), u"Shall we begin"_s, 0.0, 30.0)));
    EXPECT_EQ(segmentTexts(manifestOnDisk(folder())), (QStringList{u"Yes, let us."_s, u"Shall we begin"_s}));
}

} // namespace meeting_coordinator_window_rows_test
