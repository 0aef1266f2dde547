/*
 * Runs disk space measurements against a deadline on a fake clock and checks which of the two
 * gives the answer. A measurement is a coroutine that waits on the clock, the probe wraps it with
 * the deadline, and a small collector stores the outcome where the test can poll it. The tests
 * move the clock and let the event loop run; no real time has to pass for a deadline to fall due.
 * A measurement that loses the race still runs to its end, and its log line shows that.
 */
#include "models/ModelDiskSpaceProbe.h"

#include "core/OneShotResult.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Assessment = ModelDiskSpacePolicy::Assessment;

// Holds the deadline as the probe writes it, so it fits the tests with a deadline of 1.0 and not
// the one with -2.0.
const QString kExceededLine = u"[ModelDiskSpace] query exceeded 1.0s \u2014 treating as unknown"_s;

// A measurement that answers `seconds` later on the fake clock and logs its
// answer as the loaders' measuring task does.
QCoro::Task<Assessment> measurementTaking(FakeClock& clock, double seconds, Assessment answer) {
    // Shared between this coroutine and the timer's callback, so the callback still has a valid
    // object to resolve whichever of them lasts longer.
    auto done = std::make_shared<OneShotResult<void>>();
    QObject anchor;
    const auto timer = clock.singleShot(std::chrono::milliseconds(static_cast<int>(seconds * 1000)), nullptr,
                                        [done] { done->resolve(); });
    co_await done->wait(anchor);
    // Logged after the wait, so this line appears when the measurement ends, even if the probe has
    // answered long before.
    ModelDiskSpacePolicy::logAssessment(answer, u"virevid"_s);
    co_return answer;
}

// Finishes without waiting for the clock, for the case where the answer is there before any time
// has passed.
QCoro::Task<Assessment> immediateMeasurement(Assessment answer) {
    co_return answer;
}

// Takes the probe by value, so the coroutine owns it while it waits. The result is written through
// a pointer, so the caller's optional must outlive the wait; it stays empty until the probe has
// answered.
QCoro::Task<> collect(QCoro::Task<Assessment> probe, std::optional<Assessment>* result) {
    *result = co_await std::move(probe);
}

TEST(ModelDiskSpaceProbeTest, aMeasurementPastTheDeadlineAnswersUnknownOnce) {
    FakeClock clock;
    LogCapture log;
    std::optional<Assessment> result;
    auto probe = ModelDiskSpaceProbe::assessment(
        measurementTaking(clock, 3.0, Assessment::sufficient(20'000'000'000)), 1.0, clock);
    auto driver = collect(std::move(probe), &result);

    // One millisecond short of the deadline. The events are processed before the check, so an
    // answer already queued would be seen.
    clock.advance(0.999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Assessment::unknown());
    EXPECT_EQ(log.lines(), QStringList({kExceededLine}));

    // The late answer is still measured and logged, then dropped.
    clock.advance(2.0);
    // The clock has now moved 0.999 + 0.001 + 2.0 = 3.0 s, the moment at which the measurement
    // finishes.
    const QString lateLine = u"[ModelDiskSpace] backend=virevid important_free=20 GB (threshold 15 GB)"_s;
    ASSERT_TRUE(spinUntil([&] { return log.contains(lateLine); }));
    EXPECT_EQ(log.count(kExceededLine), 1);
    // The first answer stands: the late 20 GB does not overwrite it.
    EXPECT_EQ(*result, Assessment::unknown());
}

TEST(ModelDiskSpaceProbeTest, aMeasurementInTimeIsTheAnswerAndTheTimerStaysQuiet) {
    FakeClock clock;
    LogCapture log;
    std::optional<Assessment> fast;
    std::optional<Assessment> inTime;
    auto driveFast = collect(
        ModelDiskSpaceProbe::assessment(immediateMeasurement(Assessment::low(3'000'000'000)), 1.0, clock), &fast);
    auto driveInTime = collect(
        ModelDiskSpaceProbe::assessment(measurementTaking(clock, 0.5, Assessment::sufficient(16'000'000'000)), 1.0,
                                        clock),
        &inTime);

    ASSERT_TRUE(spinUntil([&] { return fast.has_value(); }));
    // The second measurement ends at 0.5 s, half a second before its deadline.
    clock.advance(0.5);
    ASSERT_TRUE(spinUntil([&] { return inTime.has_value(); }));
    // Moves the clock to 5.5 s, well past both deadlines of 1.0 s, so a timer left running would
    // have logged its line by now.
    clock.advance(5.0);
    QCoreApplication::processEvents();

    EXPECT_EQ(*fast, Assessment::low(3'000'000'000));
    EXPECT_EQ(*inTime, Assessment::sufficient(16'000'000'000));
    EXPECT_EQ(log.countStartingWith(u"[ModelDiskSpace] query exceeded"_s), 0);
}

TEST(ModelDiskSpaceProbeTest, aNegativeDeadlineIsDueAtOnce) {
    FakeClock clock;
    LogCapture log;
    std::optional<Assessment> result;
    auto driver = collect(ModelDiskSpaceProbe::assessment(
                              measurementTaking(clock, 3.0, Assessment::sufficient(20'000'000'000)), -2.0, clock),
                          &result);

    // Time does not move here; the call just lets timers that are already due fire. A negative
    // deadline is treated as due now, while the log text keeps the value given, -2.0.
    clock.advance(0.0);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Assessment::unknown());
    EXPECT_EQ(log.lines(), QStringList({u"[ModelDiskSpace] query exceeded -2.0s \u2014 treating as unknown"_s}));
    clock.advance(3.0);
    // The second line is the late measurement's own. Waiting for it lets the coroutine finish
    // while the clock and the log still exist.
    ASSERT_TRUE(spinUntil([&] { return log.lines().size() == 2; }));
}

// Whole numbers keep one decimal, so 1.0 does not shrink to 1, and others use their shortest form:
// 0.25 stays whole and 0.1 shows no binary rounding digits.
TEST(ModelDiskSpaceProbeTest, deadlineTexts) {
    EXPECT_EQ(ModelDiskSpaceProbe::deadlineText(1.0), u"1.0"_s);
    EXPECT_EQ(ModelDiskSpaceProbe::deadlineText(0.25), u"0.25"_s);
    EXPECT_EQ(ModelDiskSpaceProbe::deadlineText(100.0), u"100.0"_s);
    EXPECT_EQ(ModelDiskSpaceProbe::deadlineText(0.1), u"0.1"_s);
    EXPECT_EQ(ModelDiskSpaceProbe::deadlineText(0.0), u"0.0"_s);
}

} // namespace
