#pragma once

#include "platform/accessibility/FocusedElements.h"

#include <QString>

#include <chrono>
#include <memory>

class TimerSource;

// The focused element of an application as the AT-SPI accessibility bus
// shows it. libatspi runs in a helper program ("murmurscribe-atspi"), started
// on the first question and again after it ended: the library dispatches the
// connections it opens to applications on the default GLib main context,
// which in this program the GUI thread runs, so inside this process it could
// not be kept off that thread. A question that has no answer within `bound`
// gives none. Used on the thread that made it, which runs a Qt event loop;
// the task resumes there.
class AtspiFocusedElements final : public FocusedElements {
public:
    static constexpr std::chrono::milliseconds kDefaultBound{250};

    AtspiFocusedElements(TimerSource& timers, QString helperProgram,
                         std::chrono::milliseconds bound = kDefaultBound);
    ~AtspiFocusedElements() override;
    AtspiFocusedElements(const AtspiFocusedElements&) = delete;
    AtspiFocusedElements& operator=(const AtspiFocusedElements&) = delete;

    QCoro::Task<std::optional<FocusedElement>> focusedElement(qint32 processID) override;

private:
    struct Impl;
    TimerSource& m_timers;
    std::chrono::milliseconds m_bound;
    std::unique_ptr<Impl> m_impl;
};
