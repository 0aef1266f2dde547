#pragma once

#include "audio/recorder/VoiceTypingRecorderHooks.h"

#include <QMutex>
#include <QStringView>

class Clock;

// The latency trace of one trigger-key press: started by the key monitor's
// tap at a new press, continued by the key-down handler and recording
// control, ended by recording control. Times are the clock's monotonic
// seconds, the recorder's clock. Any thread.
class FnLatencyTrace final : public VoiceTypingLatencyTrace {
public:
    explicit FnLatencyTrace(const Clock& clock) : m_clock(clock) {}

    // A new trigger press: the trace runs from now.
    void begin();
    // The last line was printed; nothing is traced until the next press.
    void finish();
    bool isFinished() const;
    // The start of the running trace; 0 once finished.
    double startTime() const;

    // "[FnLatency] +   1.2ms  <label>" while the trace runs, nothing after.
    void logFnLatency(QStringView label) const;

    // The press time while the trace runs, for the recorder's start trace.
    std::optional<double> fnLatencyOrigin() const override;

private:
    const Clock& m_clock;
    mutable QMutex m_mutex;
    // Nothing is traced before the first press.
    double m_startTime = 0;
    bool m_finished = true;
};
