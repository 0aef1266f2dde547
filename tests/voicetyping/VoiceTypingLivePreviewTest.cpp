#include "voicetyping/VoiceTypingLivePreview.h"

#include "FakeTimeDriver.h"
#include "core/TimerSleep.h"
#include "fakes/core/FakeClock.h"
#include "fakes/voicetyping/ScriptedMeetingLivePreviewController.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "voicetyping/VoiceTypingLivePreviewEngine.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Board = MeetingLivePreviewController::Board;
using Row = Board::Row;
using TailLine = Board::TailLine;

const QUuid kSession(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s);
const QUuid kOtherSession(u"9f0c1d2e-3a4b-4c5d-8e6f-7a8b9c0d1e2f"_s);

Row micRow(const QString& text) {
    return Row{.stream = MeetingAudioStream::microphone, .text = text};
}

Row systemRow(const QString& text) {
    return Row{.stream = MeetingAudioStream::system, .text = text};
}

TailLine micTail(const QString& ink, const QString& gray) {
    return TailLine{.stream = MeetingAudioStream::microphone, .ink = ink, .gray = gray};
}

class VoiceTypingLivePreviewTest : public ::testing::Test {
protected:
    void makePreview(const VoiceTypingLivePreview::Configuration& configuration) {
        preview = std::make_unique<VoiceTypingLivePreview>(
            VoiceTypingLivePreview::Services{clock, clock, controllers.factory()}, configuration,
            [this](const QString& line) { logged.append(line); });
        preview->setOnFirstWord([this](const QUuid& session, qint64 ms) { firstWords.emplace_back(session, ms); });
        preview->setOnFailure([this](const QUuid& session, const QString& message) {
            failures.emplace_back(session, message);
        });
        preview->setOnSummary([this](const VoiceTypingLivePreview::Summary& summary) { summaries.push_back(summary); });
    }

    void SetUp() override { makePreview(VoiceTypingLivePreview::Configuration{}); }

    VoiceTypingLivePreview::SampleSink start(const QUuid& session, bool loop = true) {
        auto engine = std::make_shared<VoiceTypingLivePreviewEngine>(
            [this] { return availability.empty() ? MeetingPreviewAvailability::ready() : next(availability); },
            [this](std::vector<float> samples, std::stop_token stop) { return call(std::move(samples), stop); });
        lastEngine = engine;
        return preview->start(session, std::move(engine), [this] { return recording; }, loop);
    }

    template <typename T>
    static T next(std::deque<T>& queue) {
        T value = queue.front();
        if (queue.size() > 1)
            queue.pop_front();
        return value;
    }

    QCoro::Task<MeetingPreviewCallOutcome> call(std::vector<float> samples, std::stop_token stop) {
        calls.push_back(std::move(samples));
        if (holdCalls)
            co_await sleepOnTimer(clock, 60s, stop);
        callsCancelled.push_back(stop.stop_requested());
        if (outcomes.empty())
            co_return MeetingPreviewCallOutcome::skipped(u"nothing scripted"_s);
        co_return next(outcomes);
    }

    ScriptedMeetingLivePreviewController& controller() { return controllers.last(); }
    VoiceTypingLiveText& text() { return preview->text(); }

    FakeClock clock;
    FakeTimeDriver time {clock};
    ScriptedMeetingLivePreviewControllers controllers;
    std::unique_ptr<VoiceTypingLivePreview> preview;
    QStringList logged;
    std::vector<std::pair<QUuid, qint64>> firstWords;
    std::vector<std::pair<QUuid, QString>> failures;
    std::vector<VoiceTypingLivePreview::Summary> summaries;

    // The last entry repeats once the others are used up.
    std::deque<MeetingPreviewAvailability> availability;
    std::deque<MeetingPreviewCallOutcome> outcomes;
    bool recording = true;
    bool holdCalls = false;
    std::vector<std::vector<float>> calls;
    std::vector<bool> callsCancelled;
    std::weak_ptr<VoiceTypingLivePreviewEngine> lastEngine;
};

} // namespace

TEST_F(VoiceTypingLivePreviewTest, startsEachRunOnAControllerWithTheVoiceTypingConfiguration) {
    makePreview({.tickSeconds = 0.5, .backlogCapSamples = 1000, .callTimeoutSeconds = 3.0, .maxSegmentSeconds = 2.0});
    const VoiceTypingLivePreview::SampleSink sink = start(kSession);

    const MeetingLivePreviewController::Parameters& given = controller().parameters();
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
    EXPECT_EQ(given.configuration, expected);
    EXPECT_EQ(given.streams, (std::vector{MeetingAudioStream::system, MeetingAudioStream::microphone}));
    EXPECT_FALSE(given.labelsSpeakers);
    EXPECT_FALSE(given.log);
    ASSERT_TRUE(given.isPanelVisible);
    EXPECT_TRUE(given.isPanelVisible());
    EXPECT_EQ(given.engine.lock(), lastEngine.lock());
    recording = false;
    EXPECT_FALSE(given.isRecording());
    EXPECT_EQ(controller().startedWithOwnLoop(), false);

    ASSERT_TRUE(sink);
    sink({0.25f, -0.5f});
    sink({1.0f});
    EXPECT_EQ(controller().scriptedTap().takeSamples(MeetingAudioStream::microphone),
              (std::vector{0.25f, -0.5f, 1.0f}));
    EXPECT_TRUE(controller().scriptedTap().takeSamples(MeetingAudioStream::system).empty());

    // Samples that arrive after the run ended are taken and never read.
    preview->stop(kSession, u"key_up"_s);
    sink({0.75f});
    EXPECT_EQ(controller().scriptedTap().takeSamples(MeetingAudioStream::microphone), std::vector{0.75f});
}

// The track runs' segmenters keep their defaults at 14 s; any other length
// is theirs, but never below 3 s.
TEST_F(VoiceTypingLivePreviewTest, givesTheSegmentersTheConfiguredLongestSegment) {
    struct Case {
        double maxSegmentSeconds;
        std::optional<double> segmenterMaximum;
    };
    for (const Case c : {Case{14.0, std::nullopt}, Case{2.0, 3.0}, Case{3.0, 3.0}, Case{6.0, 6.0}, Case{20.0, 20.0}}) {
        SCOPED_TRACE(c.maxSegmentSeconds);
        makePreview({.maxSegmentSeconds = c.maxSegmentSeconds});
        start(kSession);
        EXPECT_EQ(controller().parameters().segmenterMaxSegmentSeconds, c.segmenterMaximum);
        EXPECT_EQ(controller().parameters().configuration.maxSegmentSeconds, c.maxSegmentSeconds);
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
        start(kSession);
        time.advance(c.period - 1ms);
        EXPECT_EQ(controller().tickCount(), 0);
        time.advance(1ms);
        EXPECT_EQ(controller().tickCount(), 1);
        time.advance(c.period * 2);
        EXPECT_EQ(controller().tickCount(), 3);
        preview->stop(std::nullopt, u"key_up"_s);
    }
}

TEST_F(VoiceTypingLivePreviewTest, aRunWithoutItsOwnLoopRendersButNeverTicks) {
    start(kSession, false);
    time.advance(5s);
    EXPECT_EQ(controller().tickCount(), 0);
    EXPECT_TRUE(controller().isStarted());

    controller().publishTail({micTail(u"hello"_s, u"wor"_s)});
    EXPECT_EQ(text().confirmed(), u"hello"_s);
    EXPECT_EQ(text().tentative(), u"wor"_s);
}

TEST_F(VoiceTypingLivePreviewTest, rendersTheMicrophoneRowsAndTheOpenTail) {
    const QString x598(598, u'x');
    const QString x599(599, u'x');
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<TailLine> tail;
        QString confirmed;
        QString tentative;
    };
    const Case cases[] = {
        {"system rows and lines never show",
         {micRow(u"Hello there."_s), systemRow(u"Other voice"_s), micRow(u"How are"_s)},
         {micTail(u"you"_s, u"do"_s), TailLine{.stream = MeetingAudioStream::system, .ink = u"sys"_s, .gray = u"gr"_s}},
         u"Hello there. How are you"_s,
         u"do"_s},
        {"rows without a tail", {micRow(u"one"_s), micRow(u"two …"_s)}, {}, u"one two"_s, u""_s},
        {"a tail without firm text", {micRow(u"one"_s)}, {micTail({}, u"maybe"_s)}, u"one"_s, u"maybe"_s},
        {"the last microphone line is the open tail",
         {},
         {micTail(u"first"_s, u"a"_s), micTail(u"second"_s, u"b"_s)},
         u"second"_s,
         u"b"_s},
        {"a row is taken while 599 characters are gathered", {micRow(u"q"_s), micRow(x598)}, {}, u"q "_s + x598, u""_s},
        {"no row is taken past 599", {micRow(u"q"_s), micRow(x599)}, {}, x599, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kSession, false);
        controller().seedBoard({.rows = c.rows, .tailLines = {}});
        controller().publishTail(c.tail);
        EXPECT_EQ(text().confirmed(), c.confirmed);
        EXPECT_EQ(text().tentative(), c.tentative);
        EXPECT_TRUE(text().isActive());
    }
}

// Only changes after the subscription reach the live text.
TEST_F(VoiceTypingLivePreviewTest, theBoardPresentAtTheStartIsNotRendered) {
    controllers.onMake([](ScriptedMeetingLivePreviewController& made) {
        made.seedBoard({.rows = {micRow(u"seeded"_s)}, .tailLines = {}});
    });
    start(kSession, false);
    time.advance(2s);
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(text().confirmed(), u""_s);

    controller().publishTail({micTail({}, u"new"_s)});
    EXPECT_EQ(text().confirmed(), u"seeded"_s);
    EXPECT_EQ(text().tentative(), u"new"_s);
}

TEST_F(VoiceTypingLivePreviewTest, summarisesARunWithTextAsOnWithTheTimeToTheFirstWord) {
    start(kSession, false);
    time.advance(1500ms);
    controller().publishTail({micTail({}, {})});
    EXPECT_TRUE(firstWords.empty());
    controller().publishTail({micTail({}, u"hi"_s)});
    time.advance(700ms);
    controller().publishTail({micTail(u"hi there"_s, {})});
    EXPECT_EQ(firstWords, (std::vector<std::pair<QUuid, qint64>>{{kSession, 1500}}));

    preview->stop(kSession, u"key_up"_s);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].status, u"on"_s);
    EXPECT_EQ(summaries[0].firstWordMs, 1500);
    EXPECT_EQ(logged, QStringList{u"[VoiceTypingLiveText] session=1B4E28BA status=on end=key_up first_word_ms=1500 "
                                  u"calls=0 failed_calls=0 skipped_rounds=0 proc_ms=0 max_call_ms=0"_s});
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(text().confirmed(), u""_s);
}

TEST_F(VoiceTypingLivePreviewTest, summarisesARunThatNeverShowedTextAsSilent) {
    start(kSession, false);
    controller().publishRows({micRow({})});
    controller().setStats({.sealedCalls = 2,
                           .provisionalCalls = 3,
                           .failedCalls = 1,
                           .skippedRounds = 4,
                           .procSeconds = 2.5625,
                           .maxCallSeconds = 0.0078125});
    preview->stop(std::nullopt, u"recording_ended"_s);

    const VoiceTypingLivePreview::Summary expected{
        .sessionID = kSession,
        .status = u"silent"_s,
        .endReason = u"recording_ended"_s,
        .firstWordMs = std::nullopt,
        .calls = 5,
        .failedCalls = 1,
        .skippedRounds = 4,
        .procMs = 2563,
        .maxCallMs = 8,
    };
    EXPECT_EQ(summaries, std::vector{expected});
    EXPECT_EQ(logged, QStringList{u"[VoiceTypingLiveText] session=1B4E28BA status=silent end=recording_ended "
                                  u"first_word_ms=none calls=5 failed_calls=1 skipped_rounds=4 proc_ms=2563 "
                                  u"max_call_ms=8"_s});
    EXPECT_TRUE(firstWords.empty());
}

TEST_F(VoiceTypingLivePreviewTest, printsTheSummaryLineWhenGivenNoLogAction) {
    LogCapture capture;
    VoiceTypingLivePreview printing({clock, clock, controllers.factory()}, VoiceTypingLivePreview::Configuration{});
    printing.start(kOtherSession, std::make_shared<VoiceTypingLivePreviewEngine>(nullptr, nullptr), nullptr, false);
    printing.stop(std::nullopt, u"cancelled"_s);
    EXPECT_TRUE(capture.contains(u"[VoiceTypingLiveText] session=9F0C1D2E status=silent end=cancelled "
                                 u"first_word_ms=none calls=0 failed_calls=0 skipped_rounds=0 proc_ms=0 "
                                 u"max_call_ms=0"_s));
}

TEST_F(VoiceTypingLivePreviewTest, aStopForAnotherSessionLeavesTheRunAndItsText) {
    start(kSession);
    controller().publishTail({micTail(u"still"_s, {})});
    preview->stop(kOtherSession, u"key_up"_s);
    EXPECT_TRUE(text().isActive());
    EXPECT_EQ(text().confirmed(), u"still"_s);
    EXPECT_TRUE(logged.isEmpty());
    time.advance(1s);
    EXPECT_EQ(controller().tickCount(), 1);

    preview->stop(std::nullopt, u"owner_stop"_s);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].endReason, u"owner_stop"_s);
    EXPECT_FALSE(text().isActive());
}

TEST_F(VoiceTypingLivePreviewTest, aStopWithoutARunClearsLeftOverText) {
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
        preview->stop(kSession, reason);
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].endReason, reason);
        EXPECT_EQ(summaries[0].status, u"silent"_s);
        EXPECT_EQ(controller().stopReason(), reason);
        EXPECT_EQ(controller().stopCount(), 1);
        // A second stop finds no run.
        preview->stop(kSession, reason);
        EXPECT_EQ(summaries.size(), 1u);
        time.advance(2s);
        EXPECT_EQ(controller().tickCount(), 0);
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(VoiceTypingLivePreviewTest, aNewStartSupersedesTheRunningOne) {
    start(kSession);
    ScriptedMeetingLivePreviewController& first = controller();
    first.publishTail({micTail(u"old words"_s, {})});
    time.advance(1s);
    ASSERT_EQ(first.tickCount(), 1);

    start(kOtherSession);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(u"[VoiceTypingLiveText] session=1B4E28BA status=on end=superseded "_s));
    EXPECT_EQ(first.stopReason(), u"superseded"_s);
    EXPECT_FALSE(text().isActive());

    // The first run's late changes and rounds touch nothing.
    first.publishTail({micTail(u"late"_s, {})});
    EXPECT_FALSE(text().isActive());
    time.advance(3s);
    EXPECT_EQ(first.tickCount(), 1);
    EXPECT_EQ(controller().tickCount(), 3);
    EXPECT_EQ(firstWords, (std::vector<std::pair<QUuid, qint64>>{{kSession, 0}}));
    controller().publishTail({micTail(u"new"_s, {})});
    EXPECT_EQ(text().confirmed(), u"new"_s);
}

// The meeting controller's disabling is seen after the round that caused it.
TEST_F(VoiceTypingLivePreviewTest, endsTheRunAfterTheRoundThatDisabledItsController) {
    struct Case {
        const char* name;
        bool recording;
        std::optional<MeetingPreviewAvailability> availability;
        std::optional<MeetingPreviewCallOutcome> outcome;
        std::optional<QString> disabledBeforehand;
        QString endReason;
        std::optional<QString> failure;
        qint64 failedCalls;
    };
    const Case cases[] = {
        {"no longer recording", false, {}, {}, {}, u"recording_ended"_s, {}, 0},
        {"unsupported", true, MeetingPreviewAvailability::unsupported(u"language de"_s), {}, {}, u"failed"_s,
         u"language de"_s, 0},
        {"a failed call", true, {}, MeetingPreviewCallOutcome::failed(u"Parakeet#3"_s), {}, u"failed"_s,
         u"1 preview calls failed in a row"_s, 1},
        {"a call that did not return", true, {}, {}, u"preview call did not return in 10 s"_s, u"failed"_s,
         u"preview call did not return in 10 s"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        summaries.clear();
        failures.clear();
        recording = c.recording;
        availability.clear();
        if (c.availability)
            availability.push_back(*c.availability);
        outcomes.clear();
        if (c.outcome)
            outcomes.push_back(*c.outcome);
        start(kSession);
        controller().publishTail({micTail({}, u"seen"_s)});
        if (c.disabledBeforehand)
            controller().disable(*c.disabledBeforehand);
        time.advance(999ms);
        EXPECT_TRUE(summaries.empty());
        time.advance(1ms);

        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].endReason, c.endReason);
        EXPECT_EQ(summaries[0].status, c.failure ? u"failed"_s : u"on"_s);
        EXPECT_EQ(summaries[0].failedCalls, c.failedCalls);
        if (c.failure)
            EXPECT_EQ(failures, (std::vector<std::pair<QUuid, QString>>{{kSession, *c.failure}}));
        else
            EXPECT_TRUE(failures.empty());
        EXPECT_EQ(controller().stopReason(), c.endReason);
        EXPECT_FALSE(text().isActive());
        time.advance(3s);
        EXPECT_EQ(controller().tickCount(), 1);
        EXPECT_EQ(summaries.size(), 1u);
    }
}

// A model not loaded, a busy gate and a refused call only skip rounds.
TEST_F(VoiceTypingLivePreviewTest, skippedRoundsNeverEndTheRun) {
    availability = {MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s),
                    MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s), MeetingPreviewAvailability::busy(),
                    MeetingPreviewAvailability::ready()};
    outcomes = {MeetingPreviewCallOutcome::skipped(u"a preview call is already running"_s),
                MeetingPreviewCallOutcome::text(u"hello"_s)};
    const VoiceTypingLivePreview::SampleSink sink = start(kSession);
    sink(std::vector<float>(1600, 0.1f));
    time.advance(4s);
    EXPECT_TRUE(summaries.empty());
    EXPECT_EQ(controller().skipReasons(),
              (std::vector{u"parakeet not loaded"_s, u"parakeet not loaded"_s, u"gate busy"_s,
                           u"a preview call is already running"_s}));
    EXPECT_FALSE(text().isActive());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size(), 1600u);

    time.advance(1s);
    EXPECT_EQ(text().tentative(), u"hello"_s);
    EXPECT_EQ(firstWords, (std::vector<std::pair<QUuid, qint64>>{{kSession, 5000}}));
    preview->stop(kSession, u"key_up"_s);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].skippedRounds, 4);
    EXPECT_EQ(summaries[0].calls, 1);
    EXPECT_EQ(summaries[0].status, u"on"_s);
}

TEST_F(VoiceTypingLivePreviewTest, aKeyReleaseDuringACallCancelsTheCallAndSummarisesOnce) {
    holdCalls = true;
    outcomes = {MeetingPreviewCallOutcome::text(u"too late"_s)};
    start(kSession);
    time.advance(1s);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(callsCancelled.empty());
    ASSERT_TRUE(lastEngine.lock()->hasCallInFlight());

    preview->stop(kSession, u"key_up"_s);
    FakeTimeDriver::settle();
    EXPECT_EQ(callsCancelled, std::vector{true});
    time.advance(3s);
    EXPECT_EQ(logged.size(), 1);
    EXPECT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].endReason, u"key_up"_s);
    EXPECT_FALSE(text().isActive());
    EXPECT_EQ(controller().tickCount(), 1);
    // The finished run let go of its engine once the call had returned.
    EXPECT_TRUE(lastEngine.expired());
}

TEST(VoiceTypingLivePreviewEngine, cancelsItsCallForTheCallerOrTheOwnerAndForgetsIt) {
    struct Probe {
        std::shared_ptr<std::stop_source> release = std::make_shared<std::stop_source>();
        bool sawStop = false;
    };
    FakeClock clock;
    for (const bool byCaller : {true, false}) {
        SCOPED_TRACE(byCaller ? "caller" : "owner");
        auto probe = std::make_shared<Probe>();
        const auto engine = std::make_shared<VoiceTypingLivePreviewEngine>(
            [] { return MeetingPreviewAvailability::busy(); },
            [&clock, probe](std::vector<float>, std::stop_token stop) {
                return [](FakeClock& timers, std::shared_ptr<Probe> seen,
                          std::stop_token cancelled) -> QCoro::Task<MeetingPreviewCallOutcome> {
                    co_await sleepOnTimer(timers, 60s, cancelled);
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
        FakeTimeDriver::settle();
        ASSERT_TRUE(started.done());
        EXPECT_EQ(started.result(), MeetingPreviewCallOutcome::skipped(u"cancelled by a model reload"_s));
        EXPECT_TRUE(probe->sawStop);
        EXPECT_FALSE(engine->hasCallInFlight());
    }
}

// The program's controller until the meeting pipeline exists.
TEST(NullMeetingLivePreviewController, skipsEveryRoundUntilTheRecordingEnds) {
    FakeClock clock;
    FakeTimeDriver time(clock);
    QStringList logged;
    VoiceTypingLivePreview preview({clock, clock, makeNullMeetingLivePreviewController},
                                   VoiceTypingLivePreview::Configuration{},
                                   [&logged](const QString& line) { logged.append(line); });
    bool recording = true;
    int availabilityAsked = 0;
    const auto engine = std::make_shared<VoiceTypingLivePreviewEngine>(
        [&availabilityAsked] {
            ++availabilityAsked;
            return MeetingPreviewAvailability::ready();
        },
        nullptr);
    const VoiceTypingLivePreview::SampleSink sink =
        preview.start(kSession, engine, [&recording] { return recording; }, true);
    sink(std::vector<float>(16000, 0.5f));
    time.advance(3s);
    EXPECT_TRUE(logged.isEmpty());
    recording = false;
    time.advance(1s);
    EXPECT_EQ(logged, QStringList{u"[VoiceTypingLiveText] session=1B4E28BA status=silent end=recording_ended "
                                  u"first_word_ms=none calls=0 failed_calls=0 skipped_rounds=3 proc_ms=0 "
                                  u"max_call_ms=0"_s});
    EXPECT_EQ(availabilityAsked, 0);
    EXPECT_FALSE(preview.text().isActive());
}
