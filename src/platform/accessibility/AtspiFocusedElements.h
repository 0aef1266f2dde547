#pragma once

#include "platform/accessibility/FocusedElements.h"

#include <chrono>

class TimerSource;

// The focused element of an application as the AT-SPI accessibility bus
// shows it (libatspi). Every call into the library runs on one thread of the
// process's own, shared by all instances, since libatspi keeps its bus and
// caches process-wide. A question that has no answer within `bound` gives
// none; the task resumes on the caller's thread, which must run a Qt event
// loop.
class AtspiFocusedElements final : public FocusedElements {
public:
    static constexpr std::chrono::milliseconds kDefaultBound{250};

    explicit AtspiFocusedElements(TimerSource& timers, std::chrono::milliseconds bound = kDefaultBound);

    QCoro::Task<std::optional<FocusedElement>> focusedElement(qint32 processID) override;

private:
    TimerSource& m_timers;
    std::chrono::milliseconds m_bound;
};
