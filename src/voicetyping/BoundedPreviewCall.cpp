#include "voicetyping/BoundedPreviewCall.h"

#include "audio/power/AwakeTime.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/OneShotResult.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace boundedpreviewcall {

// One race between a call and its timer. Whoever finishes first decides it,
// exactly once; the result record is thread-safe, so a call that resumes on
// another thread cannot decide it twice either.
class BoundedCallRace {
public:
    // Triggered when the timer fires: asks the engine's call to stop.
    std::stop_source work;
    // Triggered when the race is decided: ends the timer's sleep.
    std::stop_source timer;
    OneShotResult<std::optional<MeetingPreviewCallOutcome>> result;

    bool isDecided() const { return result.isSettled(); }

    // False when the race was decided already; the outcome is then dropped.
    bool finish(std::optional<MeetingPreviewCallOutcome> outcome) {
        if (!result.resolve(std::move(outcome)))
            return false;
        timer.request_stop();
        return true;
    }
};

// Nobody awaits this task, so it ends every path itself: a call that throws
// counts as a failed call.
QCoro::Task<> runWork(BoundedPreviewCallWork call, std::shared_ptr<BoundedCallRace> race) {
    std::optional<MeetingPreviewCallOutcome> outcome;
    try {
        auto running = call(race->work.get_token());
        outcome = co_await std::move(running);
    } catch (...) {
        outcome = MeetingPreviewCallOutcome::failed(errorLogValue(std::current_exception()));
    }
    race->finish(std::move(outcome));
}

QCoro::Task<> runTimer(double limit, double start, std::function<double()> now, BoundedPreviewCallSleep sleep,
                       std::shared_ptr<BoundedCallRace> race) {
    try {
        if (race->isDecided())
            co_return;
        const std::stop_token cancelled = race->timer.get_token();
        for (int earlyWakes = 0;; ++earlyWakes) {
            if (cancelled.stop_requested())
                co_return;
            const double remaining = limit - (now() - start);
            if (!(remaining > 0))
                break;
            // A clock that keeps waking the sleep early would otherwise spin.
            if (earlyWakes == kAwakeEarlyWakeLimit) {
                logLine(u"MeetingLivePreview", u"call timer gave up after %1 early wakes; call left unbounded"_s.arg(
                                                   QString::number(kAwakeEarlyWakeLimit)));
                co_return;
            }
            try {
                auto sleeping = sleep(std::min(remaining, kLongestAwakeSleepSeconds), cancelled);
                co_await std::move(sleeping);
            } catch (...) {
                // A sleep that failed is one more early wake: the remaining time decides.
            }
            if (cancelled.stop_requested())
                co_return;
        }
        // Decided before the call is told to stop, so that an engine answering
        // its stop at once cannot win the race with that answer.
        if (race->finish(std::nullopt))
            race->work.request_stop();
    } catch (...) {
        logLine(u"MeetingLivePreview",
                u"call timer failed: %1; call left unbounded"_s.arg(errorLogValue(std::current_exception())));
    }
}

} // namespace boundedpreviewcall

QCoro::Task<std::optional<MeetingPreviewCallOutcome>> bounded(double seconds, std::function<double()> now,
                                                              BoundedPreviewCallSleep sleep,
                                                              BoundedPreviewCallWork call) {
    const double limit = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, kLongestAwakeSleepSeconds);
    const double start = now();
    auto race = std::make_shared<boundedpreviewcall::BoundedCallRace>();
    // Lives on the caller's thread while it waits; the result is delivered there.
    QObject anchor;
    // Both detached: each frame ends by itself, the race kept alive by the pointer they hold.
    boundedpreviewcall::runWork(std::move(call), race);
    boundedpreviewcall::runTimer(limit, start, std::move(now), std::move(sleep), race);
    co_return co_await race->result.wait(anchor);
}
