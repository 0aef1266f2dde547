#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <span>
#include <variant>
#include <vector>

// One sample of the GUI thread's call stack for the stall reporter, so that
// tests can stand in for the signal the real sampler sends.
class MainThreadStackCapture {
public:
    virtual ~MainThreadStackCapture() = default;
    // GUI thread, once: makes this thread the one to sample. False when it
    // cannot be sampled; nothing is then monitored.
    virtual bool prepareCurrentThread() = 0;
    // Watchdog thread: the return addresses found, or the failure's text
    // ("thread_signal_timeout").
    virtual std::variant<std::vector<quintptr>, QString> capture() = 0;
    // Stall-report queue: one privacy-safe text per address, at most `limit`.
    virtual QStringList formatFrames(std::span<const quintptr> addresses, int limit) const = 0;
};
