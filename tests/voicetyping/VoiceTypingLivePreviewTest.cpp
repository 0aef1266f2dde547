/*
 * Drives a voice-typing live preview on a fake clock, from its start to the summary at its end.
 * Samples go through a sink into the controller's tap. A round, run by the preview's loop or by a
 * test calling tick, asks the engine whether it is ready and may send it audio. What lands on the
 * board reaches the live text on publish. A stop, a newer start or a round that switches the
 * controller off ends the run and yields one summary. The last test checks the engine adapter by
 * itself.
 */
#include "voicetyping/VoiceTypingLivePreview.h"

#include "FakeTimeDriver.h"
#include "core/TimerSleep.h"
#include "fakes/core/FakeClock.h"
#include "fakes/voicetyping/ScriptedMeetingLivePreviewEngine.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "voicetyping/VoiceTypingLivePreviewEngine.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace voice_typing_live_preview_test {

using PreviewEvent = MeetingLivePreviewController::Event;
using Origin = MeetingLivePreviewBoard::Origin;
constexpr MeetingAudioStream kMic = MeetingAudioStream::microphone;
constexpr MeetingAudioStream kSystem = MeetingAudioStream::system;

const QUuid kSession(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s);
const QUuid kOtherSession(u"9f0c1d2e-3a4b-4c5d-8e6f-7a8b9c0d1e2f"_s);

// A steady 250 Hz tone, loud enough to count as speech everywhere; five
// whole periods per 20 ms frame give every frame the same level.
std::vector<float> tone(double seconds) {
    // Counts are at 16000 samples a second, so tone(1.2) gives 19200 samples. One period is 64
    // samples, and a 20 ms frame of 320 samples holds five of them.
    std::vector<float> samples(static_cast<size_t>(std::llround(seconds * 16000)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * double(i % 64) / 64.0));
    return samples;
}

// A round as a task with a result, for the fake-time driver.
QCoro::Task<bool> roundOf(QCoro::Task<> round) {
    // The task is moved into this coroutine's frame, which keeps it alive until the round ends.
    // The result lets a test ask done() to see whether a round finished without the clock moving.
    co_await std::move(round);
    co_return true;
}

// Holds the clock, the scripted engine and the preview, and records what the preview reports. A
// test that needs other settings calls makePreview again; one that needs a fresh script replaces
// the engine before start, since a run keeps the engine it was started with.
class VoiceTypingLivePreviewTest : public ::testing::Test {
protected:
    void makePreview(const VoiceTypingLivePreview::Configuration& configuration) {
        // The fake clock fills both service slots, so the preview's timers and its measured times
        // move together. Assigning here drops the earlier preview, so the callbacks have to be set
        // again on the new one.
        preview = std::make_unique<VoiceTypingLivePreview>(VoiceTypingLivePreview::Services{clock, clock},
                                                           configuration,
                                                           [this](const QString& line) { logged.append(line); });
        preview->setOnFirstWord([this](const QUuid& session, qint64 ms) { firstWords.emplace_back(session, ms); });
        preview->setOnFailure([this](const QUuid& session, const QString& message) {
            failures.emplace_back(session, message);
        });
        preview->setOnSummary([this](const VoiceTypingLivePreview::Summary& summary) { summaries.push_back(summary); });
    }

    void SetUp() override { makePreview(VoiceTypingLivePreview::Configuration{}); }

    // A run over the voice-typing adapter, whose functions reach the scripted
    // engine; every event of the run's controller is kept.
    VoiceTypingLivePreview::SampleSink start(const QUuid& session, bool loop = true) {
        // Both functions hold their own reference to the scripted engine, so replacing the
        // fixture's engine later does not change a run that has already begun.
        auto adapter = std::make_shared<VoiceTypingLivePreviewEngine>(
            [scripted = engine] { return scripted->availability(); },
            [scripted = engine](std::vector<float> samples, std::stop_token stop) {
                return scripted->transcribe(std::move(samples), std::move(stop));
            });
        // Held weakly, so that a test can see when the run has let go of its adapter.
        lastAdapter = adapter;
        // The recording flag is read through the fixture each time it is asked for, so a test can
        // flip it in the middle of a run.
        VoiceTypingLivePreview::SampleSink sink =
            preview->start(session, std::move(adapter), [this] { return recording; }, loop);
        // Each run gets a new list and its controller's handler shares ownership of it, so the
        // stop event of a replaced run still lands in the older list. The handler is attached
        // after start returns; events from within start are not kept.
        events = std::make_shared<std::vector<PreviewEvent>>();
        controller().onEvent = [seen = events](const PreviewEvent& event) { seen->push_back(event); };
        return sink;
    }

    // Valid during a run only: the preview has no controller once the run has been stopped, and
    // this would then dereference null.
    MeetingLivePreviewController& controller() { return *preview->controller(); }
    VoiceTypingLiveText& text() { return preview->text(); }

    std::vector<QString> reasonsOf(const QString& kind) const {
        std::vector<QString> reasons;
        for (const PreviewEvent& event : *events) {
            // An event without a reason adds an empty text, so the result has one entry for each
            // event of the kind.
            if (event.kind == kind)
                reasons.push_back(event.reason.value_or(QString()));
        }
        return reasons;
    }

    // Puts rows and an open tail of the microphone on the board, as the
    // rounds would, and publishes them.
    void show(const std::vector<std::pair<MeetingAudioStream, QString>>& rows, const QString& ink,
              const QString& gray) {
        // Rows go on first, then the firm part of the open tail, then the gray part. Nothing
        // reaches the live text until publish, so one call to show counts as one change.
        for (const auto& [stream, row] : rows)
            controller().board().appendRow(row, stream, Origin::preview, 0);
        if (!ink.isEmpty())
            controller().board().commitText(ink, kMic, 0);
        controller().board().setGray(gray, kMic, 0);
        controller().publish();
    }

    // Comes first because the time driver, the engine and the preview are all built on it. Members
    // are destroyed in reverse order, so it outlives them.
    FakeClock clock;
    FakeTimeDriver time{clock};
    std::shared_ptr<ScriptedMeetingLivePreviewEngine> engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
    std::unique_ptr<VoiceTypingLivePreview> preview;
    QStringList logged;
    std::vector<std::pair<QUuid, qint64>> firstWords;
    std::vector<std::pair<QUuid, QString>> failures;
    std::vector<VoiceTypingLivePreview::Summary> summaries;
    std::shared_ptr<std::vector<PreviewEvent>> events = std::make_shared<std::vector<PreviewEvent>>();
    bool recording = true;
    std::weak_ptr<VoiceTypingLivePreviewEngine> lastAdapter;
};


TEST_F(VoiceTypingLivePreviewTest, startsEachRunOnAControllerWithTheVoiceTypingConfiguration) {
    // The values differ from one another so that a mix-up would show. The 2 s segment length
    // appears unchanged in the controller's configuration, and the cap of 1000 samples does too,
    // though the tap is made deeper than that.
    makePreview({.tickSeconds = 0.5, .backlogCapSamples = 1000, .callTimeoutSeconds = 3.0, .maxSegmentSeconds = 2.0});
    const VoiceTypingLivePreview::SampleSink sink = start(kSession, false);

    const MeetingLivePreviewController::Configuration expected{
        .tickSeconds = 0.5,
        .backlogCapSamples = 1000,
        .maxConsecutiveFailures = 1,
        .callTimeoutSeconds = 3.0,
        .microphoneSpeechEvidence = false,
        .skipsSilentRounds = true,
        .keepsTextAtStop = false,
        .maxSegmentSeconds = 2.0,
    };
    EXPECT_EQ(controller().configuration(), expected);
    EXPECT_FALSE(controller().board().labelsSpeakers());
    // The tap is the microphone's, open from the start, at least 1 s deep.
    EXPECT_EQ(controller().tap()->capacitySamples(), 16000);
    ASSERT_TRUE(sink);
    // Two batches must come out as one run of samples in the order they were given. The values are
    // exact in binary, so they compare with plain equality.
    sink({0.25f, -0.5f});
    sink({1.0f});
    EXPECT_EQ(controller().tap()->drain(kMic).samples, (std::vector{0.25f, -0.5f, 1.0f}));
    EXPECT_TRUE(controller().tap()->drain(kSystem).samples.empty());

    // Without its own loop nothing runs rounds; the panel is never asked
    // for, so a round is not paused.
    time.advance(2s);
    EXPECT_EQ(engine->availabilityAsked(), 0);
    // A round started by hand asks the engine once, which shows that the zero above came from the
    // missing loop and not from a run that could not work.
    const auto round = time.start(roundOf(controller().tick()));
    ASSERT_TRUE(round.done());
    EXPECT_EQ(controller().pauseReason(), std::nullopt);
    EXPECT_EQ(engine->availabilityAsked(), 1);
    // The controller notices the end of recording in its next round and switches itself off before
    // asking anything of the engine. Without a loop the run stays in place, so the stop below
    // still finds it and logs its one summary.
    recording = false;
    const auto unwanted = time.start(roundOf(controller().tick()));
    ASSERT_TRUE(unwanted.done());
    EXPECT_EQ(controller().disabledReason(), u"not recording"_s);

    // The run's controller logs nothing; samples after the run are taken.
    preview->stop(kSession, u"key_up"_s);
    sink({0.75f});
    EXPECT_EQ(logged.size(), 1);
}

// 14 s keeps the segmenter's own longest segment; any other length is the
// configured one, but never below 3 s. A steady tone is cut by force at the
// centre of the first 0.1 s window searched, 3 s before the longest segment
// (or at 2 s when that is earlier), and the forced seal is the first call.
TEST_F(VoiceTypingLivePreviewTest, givesTheSegmentersTheConfiguredLongestSegment) {
    // Searching starts at 2 s or at the segment length less 3 s, whichever is later, and the
    // centre of the window adds 640 samples. For 6 s that is 3 × 16000 + 640 = 48640, for 14 s it
    // is 11 × 16000 + 640 = 176640. For 3 s the start is 2 s, giving 32640, and 2 s is raised to 3
    // s first, with the same result.
    struct Case {
        double maxSegmentSeconds;
        qint64 forcedSeal;
    };
    for (const Case c : {Case{2.0, 32640}, Case{3.0, 32640}, Case{6.0, 48640}, Case{14.0, 176640}}) {
        SCOPED_TRACE(c.maxSegmentSeconds);
        // The cap is 20 s of audio, above the longest tone used here of 14.5 s, so no samples are
        // lost before the round takes them.
        makePreview({.backlogCapSamples = 320000, .maxSegmentSeconds = c.maxSegmentSeconds});
        // A new engine for each case, so that its first recorded call belongs to this case.
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        const VoiceTypingLivePreview::SampleSink sink = start(kSession, false);
        // Half a second more than the effective segment length, so the tone cannot fit in one
        // segment and has to be cut.
        sink(tone(std::max(c.maxSegmentSeconds, 3.0) + 0.5));
        const auto round = time.start(roundOf(controller().tick()));
        ASSERT_TRUE(round.done());
        ASSERT_FALSE(engine->calls().empty());
        EXPECT_EQ(engine->calls()[0].sampleCount, c.forcedSeal);
        EXPECT_EQ(reasonsOf(u"call"_s).front(), u"forced"_s);
        preview->stop(std::nullopt, u"key_up"_s);
    }
}

// The first round comes one period after the start, never sooner than 50 ms.
TEST_F(VoiceTypingLivePreviewTest, runsRoundsOnePeriodApartFromTheStart) {
    struct Case {
        double tickSeconds;
        std::chrono::milliseconds period;
    };
    for (const Case c : {Case{1.0, 1000ms}, Case{0.25, 250ms}, Case{0.01, 50ms}}) {
        SCOPED_TRACE(c.tickSeconds);
        makePreview({.tickSeconds = c.tickSeconds});
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        start(kSession);
        // Stops 1 ms short of the period to show that no round comes early. The next millisecond
        // brings the first round and two more periods bring the total to three.
        time.advance(c.period - 1ms);
        EXPECT_EQ(engine->availabilityAsked(), 0);
        time.advance(1ms);
        EXPECT_EQ(engine->availabilityAsked(), 1);
        time.advance(c.period * 2);
        EXPECT_EQ(engine->availabilityAsked(), 3);
        preview->stop(std::nullopt, u"key_up"_s);
    }
}

TEST_F(VoiceTypingLivePreviewTest, aRunWithoutItsOwnLoopRendersButNeverTicks) {
    start(kSession, false);
    time.advance(5s);
    EXPECT_EQ(engine->availabilityAsked(), 0);

    // Showing text hangs on publish and not on rounds, so it works in a run that never ticks.
    show({}, u"hello"_s, u"wor"_s);
    EXPECT_EQ(text().confirmed(), u"hello"_s);
    EXPECT_EQ(text().tentative(), u"wor"_s);
}

TEST_F(VoiceTypingLivePreviewTest, rendersTheMicrophoneRowsAndTheOpenTail) {
    // Both lengths sit at the edge of the limit. Rows are gathered from the newest back: 598
    // characters and the joining space make 599, so the older row still goes in front. With 599
    // the space makes 600 and the older row is left out.
    const QString x598(598, u'x');
    const QString x599(599, u'x');
    struct Case {
        const char* name;
        std::vector<std::pair<MeetingAudioStream, QString>> rows;
        QString ink;
        QString gray;
        QString confirmed;
        QString tentative;
    };
    // Firm text of the open tail joins the rows as confirmed text, and gray text becomes the
    // tentative part. The ellipsis that ends a row is dropped before rows are joined.
    const Case cases[] = {
        {"system rows never show",
         {{kMic, u"Hello there."_s}, {kSystem, u"Other voice"_s}, {kMic, u"How are"_s}},
         u"you"_s,
         u"do"_s,
         u"Hello there. How are you"_s,
         u"do"_s},
        {"rows without a tail", {{kMic, u"one"_s}, {kMic, u"two …"_s}}, {}, {}, u"one two"_s, u""_s},
        {"a tail without firm text", {{kMic, u"one"_s}}, {}, u"maybe"_s, u"one"_s, u"maybe"_s},
        {"a row is taken while 599 characters are gathered", {{kMic, u"q"_s}, {kMic, x598}}, {}, {}, u"q "_s + x598,
         u""_s},
        {"no row is taken past 599", {{kMic, u"q"_s}, {kMic, x599}}, {}, {}, x599, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No stop is needed between cases: starting again ends the previous run and gives this one
        // an empty board.
        start(kSession, false);
        show(c.rows, c.ink, c.gray);
        EXPECT_EQ(text().confirmed(), c.confirmed);
        EXPECT_EQ(text().tentative(), c.tentative);
        EXPECT_TRUE(text().isActive());
    }
}

// A system tail is the far side's, never the dictation's.
TEST_F(VoiceTypingLivePreviewTest, aSystemTailDoesNotShow) {
    start(kSession, false);
    controller().board().commitText(u"sys"_s, kSystem, 0);
    controller().board().setGray(u"gr"_s, kSystem, 0);
    controller().publish();
    EXPECT_EQ(text().confirmed(), u""_s);
    EXPECT_EQ(text().tentative(), u""_s);
}

// Rounds that show nothing leave the live text as it was.
TEST_F(VoiceTypingLivePreviewTest, roundsThatShowNothingLeaveTheLiveTextInactive) {
    const VoiceTypingLivePreview::SampleSink sink = start(kSession);
    // Two seconds of silence. The loop still asks the engine in each of its three rounds, but a
    // round without speech makes no call.
    sink(std::vector<float>(32000, 0.0f));
    time.advance(3s);
    EXPECT_EQ(engine->availabilityAsked(), 3);
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(text().confirmed(), u""_s);
}

TEST_F(VoiceTypingLivePreviewTest, summarisesARunWithTextAsOnWithTheTimeToTheFirstWord) {
    // The stray spaces and the line break check that the text is tidied before it is shown: it
    // comes out as "hi there".
    engine->outcomes = {MeetingPreviewCallOutcome::text(u"  hi \n there "_s)};
    const VoiceTypingLivePreview::SampleSink sink = start(kSession, false);
    sink(tone(1.2));
    time.advance(1500ms);
    // Publishing an empty board must not count as the first word.
    show({}, {}, {});
    EXPECT_TRUE(firstWords.empty());
    const auto round = time.start(roundOf(controller().tick()));
    ASSERT_TRUE(round.done());
    EXPECT_EQ(text().tentative(), u"hi there"_s);
    // Later text must not move the time of the first word, which stays at 1500 ms, when the round
    // brought gray text, and is reported once.
    time.advance(700ms);
    show({}, u"hi there"_s, {});
    EXPECT_EQ(firstWords, (std::vector<std::pair<QUuid, qint64>>{{kSession, 1500}}));

    preview->stop(kSession, u"key_up"_s);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].status, u"on"_s);
    EXPECT_EQ(summaries[0].firstWordMs, 1500);
    // The call was counted but took no fake time, which is why both durations are 0.
    EXPECT_EQ(logged, QStringList{u"[VoiceTypingLiveText] session=1B4E28BA status=on end=key_up first_word_ms=1500 "
                                  u"calls=1 failed_calls=0 skipped_rounds=0 proc_ms=0 max_call_ms=0"_s});
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(text().confirmed(), u""_s);
}

// Calls that come back empty show nothing; the summary counts every call
// with its time, and the rounds that were skipped.
TEST_F(VoiceTypingLivePreviewTest, summarisesARunThatNeverShowedTextAsSilent) {
    // One answer is used up per question and the last one stays in force, so rounds after the
    // third find the engine ready.
    engine->availabilities = {MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s),
                              MeetingPreviewAvailability::busy(), MeetingPreviewAvailability::ready()};
    engine->callDuration = 250ms;
    const VoiceTypingLivePreview::SampleSink sink = start(kSession, false);
    sink(tone(1.5));
    for (int round = 0; round < 2; ++round) {
        // A skipped round finishes without the clock moving, so starting it is enough. Rounds that
        // make a call need 250 ms of fake time and go through time.run instead.
        const auto skipped = time.start(roundOf(controller().tick()));
        ASSERT_TRUE(skipped.done());
    }
    // An empty text for the open tail, then a second call once new speech
    // arrived; a round with nothing new is the one silent round skipped.
    time.run(roundOf(controller().tick()));
    const auto quiet = time.start(roundOf(controller().tick()));
    ASSERT_TRUE(quiet.done());
    sink(tone(0.5));
    time.run(roundOf(controller().tick()));
    preview->stop(std::nullopt, u"recording_ended"_s);

    // Two calls of 250 ms give 500 ms in total and a longest call of 250 ms. The skipped count
    // covers the not-ready and the busy round; the quiet round with no new speech is not added to
    // it.
    const VoiceTypingLivePreview::Summary expected{
        .sessionID = kSession,
        .status = u"silent"_s,
        .endReason = u"recording_ended"_s,
        .firstWordMs = std::nullopt,
        .calls = 2,
        .failedCalls = 0,
        .skippedRounds = 2,
        .procMs = 500,
        .maxCallMs = 250,
    };
    EXPECT_EQ(summaries, std::vector{expected});
    EXPECT_EQ(logged, QStringList{u"[VoiceTypingLiveText] session=1B4E28BA status=silent end=recording_ended "
                                  u"first_word_ms=none calls=2 failed_calls=0 skipped_rounds=2 proc_ms=500 "
                                  u"max_call_ms=250"_s});
    EXPECT_TRUE(firstWords.empty());
}

TEST_F(VoiceTypingLivePreviewTest, printsTheSummaryLineWhenGivenNoLogAction) {
    // Set up before the preview runs, so that the printed line is caught.
    LogCapture capture;
    VoiceTypingLivePreview printing({clock, clock}, VoiceTypingLivePreview::Configuration{});
    // The adapter gets no functions and the run no recording check. None of them is needed here,
    // because no round ever runs without a loop or a tick.
    printing.start(kOtherSession, std::make_shared<VoiceTypingLivePreviewEngine>(nullptr, nullptr), nullptr, false);
    printing.stop(std::nullopt, u"cancelled"_s);
    EXPECT_TRUE(capture.contains(u"[VoiceTypingLiveText] session=9F0C1D2E status=silent end=cancelled "
                                 u"first_word_ms=none calls=0 failed_calls=0 skipped_rounds=0 proc_ms=0 "
                                 u"max_call_ms=0"_s));
}

TEST_F(VoiceTypingLivePreviewTest, aStopForAnotherSessionLeavesTheRunAndItsText) {
    start(kSession);
    show({}, u"still"_s, {});
    preview->stop(kOtherSession, u"key_up"_s);
    EXPECT_TRUE(text().isActive());
    EXPECT_EQ(text().confirmed(), u"still"_s);
    EXPECT_TRUE(logged.isEmpty());
    // The loop has to survive the foreign stop as well, so one more period must bring a round.
    time.advance(1s);
    EXPECT_EQ(engine->availabilityAsked(), 1);

    // A stop without a session ends whichever run is active.
    preview->stop(std::nullopt, u"owner_stop"_s);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].endReason, u"owner_stop"_s);
    EXPECT_FALSE(text().isActive());
}

TEST_F(VoiceTypingLivePreviewTest, aStopWithoutARunClearsLeftOverText) {
    // Text is put straight into the live text, with no run behind it. The stop must clear it but
    // has nothing to summarise.
    text().update(u"left over"_s, u"tail"_s);
    preview->stop(std::nullopt, u"not_eligible"_s);
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(text().confirmed(), u""_s);
    EXPECT_EQ(text().tentative(), u""_s);
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(summaries.empty());
}

// Whoever ends the session names the end; the run's controller hears the same.
TEST_F(VoiceTypingLivePreviewTest, endsTheRunWithTheCallersReason) {
    for (const QString& reason : {u"key_up"_s, u"cancelled"_s, u"owner_stop"_s, u"stopped_outside_owner"_s,
                                 u"recording_ended"_s, u"ended_during_start"_s, u"not_eligible"_s}) {
        SCOPED_TRACE(reason.toStdString());
        summaries.clear();
        start(kSession);
        const std::shared_ptr<std::vector<PreviewEvent>> heard = events;
        const int asked = engine->availabilityAsked();
        preview->stop(kSession, reason);
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].endReason, reason);
        EXPECT_EQ(summaries[0].status, u"silent"_s);
        // Stopped before the first period is over, so the stop is the one event the controller
        // sends.
        ASSERT_EQ(heard->size(), 1u);
        EXPECT_EQ(heard->front().kind, u"stop"_s);
        EXPECT_EQ(heard->front().reason, reason);
        EXPECT_EQ(preview->controller(), nullptr);
        // A second stop finds no run.
        preview->stop(kSession, reason);
        EXPECT_EQ(summaries.size(), 1u);
        // Two periods pass without a question to the engine, which shows that the loop ended along
        // with the run.
        time.advance(2s);
        EXPECT_EQ(engine->availabilityAsked(), asked);
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(VoiceTypingLivePreviewTest, aNewStartSupersedesTheRunningOne) {
    start(kSession);
    const std::shared_ptr<std::vector<PreviewEvent>> first = events;
    // Shown before the clock moves, which is why the first word of this session is reported at 0
    // ms further down.
    show({}, u"old words"_s, {});
    time.advance(1s);
    ASSERT_EQ(engine->availabilityAsked(), 1);

    start(kOtherSession);
    ASSERT_EQ(logged.size(), 1);
    // The old run is closed within the second start: its summary is logged, its controller is
    // told, and its words are gone before the new run shows any.
    EXPECT_TRUE(logged[0].startsWith(u"[VoiceTypingLiveText] session=1B4E28BA status=on end=superseded "_s));
    ASSERT_FALSE(first->empty());
    EXPECT_EQ(first->back().kind, u"stop"_s);
    EXPECT_EQ(first->back().reason, u"superseded"_s);
    EXPECT_FALSE(text().isActive());

    // Only the new run's rounds run.
    time.advance(3s);
    // One round of the old run and three of the new one. Had the old loop gone on, the count would
    // be higher.
    EXPECT_EQ(engine->availabilityAsked(), 4);
    EXPECT_EQ(firstWords, (std::vector<std::pair<QUuid, qint64>>{{kSession, 0}}));
    show({}, u"new"_s, {});
    EXPECT_EQ(text().confirmed(), u"new"_s);
    EXPECT_EQ(firstWords.back().first, kOtherSession);
}

// The meeting controller's switching off is seen after the round that
// caused it.
TEST_F(VoiceTypingLivePreviewTest, endsTheRunAfterTheRoundThatSwitchedItsControllerOff) {
    struct Case {
        const char* name;
        bool recording;
        std::optional<MeetingPreviewAvailability> availability;
        std::optional<MeetingPreviewCallOutcome> outcome;
        bool hangs;
        std::chrono::milliseconds endsAfter;
        QString endReason;
        std::optional<QString> failure;
        qint64 failedCalls;
    };
    // The first round comes at 1000 ms and decides the first three cases. The hanging call starts
    // then too and is given up after 10 s, so that run ends at 11000 ms and the call counts as
    // failed. A single failed call is enough to end a run. The end of recording is no failure and
    // carries no message.
    const Case cases[] = {
        {"no longer recording", false, {}, {}, false, 1000ms, u"recording_ended"_s, {}, 0},
        {"unsupported", true, MeetingPreviewAvailability::unsupported(u"language de"_s), {}, false, 1000ms,
         u"failed"_s, u"language de"_s, 0},
        {"a failed call", true, {}, MeetingPreviewCallOutcome::failed(u"Parakeet#3"_s), false, 1000ms, u"failed"_s,
         u"1 preview calls failed in a row"_s, 1},
        {"a call that did not return", true, {}, {}, true, 11000ms, u"failed"_s,
         u"preview call did not return in 10 s"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        summaries.clear();
        failures.clear();
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        recording = c.recording;
        if (c.availability)
            engine->availabilities = {*c.availability};
        if (c.outcome)
            engine->outcomes = {*c.outcome};
        // Far longer than the call timeout, so the timeout ends the wait and not the engine.
        if (c.hangs)
            engine->callDuration = 60s;
        const VoiceTypingLivePreview::SampleSink sink = start(kSession);
        // Speech has to be waiting in the tap, or the round would be silent and make no call.
        sink(tone(1.2));
        // Text has been on show before each run ends. A run that merely stops is therefore "on",
        // while a failure still makes the status "failed".
        show({}, {}, u"seen"_s);
        time.advance(c.endsAfter - 1ms);
        EXPECT_TRUE(summaries.empty());
        // The awake-time timer rounds its last sleep up to whole milliseconds.
        time.advance(5ms);

        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].endReason, c.endReason);
        EXPECT_EQ(summaries[0].status, c.failure ? u"failed"_s : u"on"_s);
        EXPECT_EQ(summaries[0].failedCalls, c.failedCalls);
        if (c.failure)
            EXPECT_EQ(failures, (std::vector<std::pair<QUuid, QString>>{{kSession, *c.failure}}));
        else
            EXPECT_TRUE(failures.empty());
        // The controller is told the same reason as the summary, even though its own switching off
        // is what ended the run.
        EXPECT_EQ(events->back().kind, u"stop"_s);
        EXPECT_EQ(events->back().reason, c.endReason);
        EXPECT_FALSE(text().isActive());
        const int asked = engine->availabilityAsked();
        time.advance(3s);
        EXPECT_EQ(engine->availabilityAsked(), asked);
        EXPECT_EQ(summaries.size(), 1u);
    }
}

// A model not loaded, a busy gate and a refused call only skip rounds.
TEST_F(VoiceTypingLivePreviewTest, skippedRoundsNeverEndTheRun) {
    // The rounds at 1, 2 and 3 s find the engine unready or busy. The one at 4 s reaches it but
    // the call is refused, and the one at 5 s finally brings text.
    engine->availabilities = {MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s),
                              MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s),
                              MeetingPreviewAvailability::busy(), MeetingPreviewAvailability::ready()};
    engine->outcomes = {MeetingPreviewCallOutcome::skipped(u"a preview call is already running"_s),
                        MeetingPreviewCallOutcome::text(u"hello"_s)};
    const VoiceTypingLivePreview::SampleSink sink = start(kSession);
    sink(tone(1.0));
    time.advance(4s);
    EXPECT_TRUE(summaries.empty());
    EXPECT_EQ(reasonsOf(u"skip_round"_s), (std::vector{u"parakeet not loaded"_s, u"parakeet not loaded"_s,
                                                       u"gate busy"_s, u"a preview call is already running"_s}));
    EXPECT_FALSE(text().isActive());
    ASSERT_EQ(engine->calls().size(), 1u);
    // The whole second of audio is still there at 4 s: skipped rounds do not use up the samples
    // waiting for a call.
    EXPECT_EQ(engine->calls()[0].sampleCount, 16000);

    time.advance(1s);
    EXPECT_EQ(text().tentative(), u"hello"_s);
    EXPECT_EQ(firstWords, (std::vector<std::pair<QUuid, qint64>>{{kSession, 5000}}));
    preview->stop(kSession, u"key_up"_s);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].skippedRounds, 4);
    // The refused call counts as a skipped round and not as a call, which gives four skips and one
    // call.
    EXPECT_EQ(summaries[0].calls, 1);
    EXPECT_EQ(summaries[0].status, u"on"_s);
}

TEST_F(VoiceTypingLivePreviewTest, aKeyReleaseDuringACallCancelsTheCallAndSummarisesOnce) {
    engine->callDuration = 60s;
    engine->outcomes = {MeetingPreviewCallOutcome::text(u"too late"_s)};
    const VoiceTypingLivePreview::SampleSink sink = start(kSession);
    sink(tone(1.2));
    // The first round has started its call, which would need 60 s, and the 10 s timeout is still
    // far off. The stop therefore meets a call in flight.
    time.advance(1s);
    ASSERT_EQ(engine->calls().size(), 1u);
    ASSERT_FALSE(engine->calls()[0].finished);
    ASSERT_TRUE(lastAdapter.lock()->hasCallInFlight());

    preview->stop(kSession, u"key_up"_s);
    // Lets the cancelled call finish without moving the clock, so its end is due to the stop and
    // not to time passing.
    FakeTimeDriver::settle();
    EXPECT_TRUE(engine->calls()[0].finished);
    EXPECT_TRUE(engine->calls()[0].cancelled);
    time.advance(3s);
    EXPECT_EQ(logged.size(), 1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].endReason, u"key_up"_s);
    // A cancelled call is left out of the count, and its text "too late" never shows.
    EXPECT_EQ(summaries[0].calls, 0);
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(engine->calls().size(), 1u);
    // The finished run let go of its engine once the call had returned.
    EXPECT_TRUE(lastAdapter.expired());
}

// The adapter must pass on a cancel from either side: the token its caller gave it, or its own
// cancelInFlight. Each pass uses one of the two and then checks that the call ended and is no
// longer held.
TEST(VoiceTypingLivePreviewEngine, cancelsItsCallForTheCallerOrTheOwnerAndForgetsIt) {
    struct Probe {
        bool sawStop = false;
    };
    FakeClock clock;
    for (const bool byCaller : {true, false}) {
        SCOPED_TRACE(byCaller ? "caller" : "owner");
        auto probe = std::make_shared<Probe>();
        const auto engine = std::make_shared<VoiceTypingLivePreviewEngine>(
            [] { return MeetingPreviewAvailability::busy(); },
            [&clock, probe](std::vector<float>, std::stop_token stop) {
                // Clock, probe and token are handed over as parameters because a coroutine keeps
                // those in its frame. Captures would belong to the closure, which is gone before
                // the sleep ends.
                return [](FakeClock& timers, std::shared_ptr<Probe> seen,
                          std::stop_token cancelled) -> QCoro::Task<MeetingPreviewCallOutcome> {
                    co_await sleepOnTimer(timers, 60s, cancelled);
                    // In the owner's pass the caller's token is never stopped, so a stop seen here
                    // must come through the token that the adapter itself passes on.
                    seen->sawStop = cancelled.stop_requested();
                    co_return MeetingPreviewCallOutcome::skipped(u"cancelled by a model reload"_s);
                }(clock, probe, stop);
            });
        EXPECT_EQ(engine->availability(), MeetingPreviewAvailability::busy());
        std::stop_source caller;
        FakeTimeDriver time(clock);
        const auto started = time.start(engine->transcribe({0.5f}, caller.get_token()));
        EXPECT_TRUE(engine->hasCallInFlight());
        if (byCaller)
            caller.request_stop();
        else
            engine->cancelInFlight();
        // The clock stays where it is, so the 60 s sleep can end by cancellation alone.
        FakeTimeDriver::settle();
        ASSERT_TRUE(started.done());
        // The adapter hands back the call's own outcome and does not replace it with one for the
        // cancel.
        EXPECT_EQ(started.result(), MeetingPreviewCallOutcome::skipped(u"cancelled by a model reload"_s));
        EXPECT_TRUE(probe->sawStop);
        EXPECT_FALSE(engine->hasCallInFlight());
    }
}

} // namespace voice_typing_live_preview_test
