#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// A preview call raced against a timer of awake time: `now` reads elapsed
// seconds on a clock that stops while the system sleeps, and `sleep` sleeps
// on such a clock (throwing or returning early is fine; the timer re-checks).
// The call's own result, or none when the limit (clamped to 0...86,400 s;
// NaN counts as 0) ran out first, in which case the call's stop token is
// triggered and its late outcome dropped. A call that throws ends as failed,
// with the error's log value as its message. After 64 early wakes within one
// limit the timer gives up, logs it, and the call runs unbounded. GUI thread;
// the result is delivered on the caller's thread.
using BoundedPreviewCallSleep = std::function<QCoro::Task<>(double seconds, std::stop_token stop)>;
using BoundedPreviewCallWork = std::function<QCoro::Task<MeetingPreviewCallOutcome>(std::stop_token stop)>;

QCoro::Task<std::optional<MeetingPreviewCallOutcome>> bounded(double seconds, std::function<double()> now,
                                                              BoundedPreviewCallSleep sleep,
                                                              BoundedPreviewCallWork call);
