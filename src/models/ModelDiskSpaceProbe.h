#pragma once

#include "models/ModelDiskSpacePolicy.h"

#include <QCoro/QCoroTask>

class TimerSource;

// Waits for a disk measurement only up to a deadline, so that a slow volume
// never holds up a model load. Called on a thread with a Qt event loop.
class ModelDiskSpaceProbe {
public:
    // The measurement's answer when it comes first; `unknown` and one
    // "[ModelDiskSpace] query exceeded <deadline>s — treating as unknown"
    // line when the deadline does (a negative deadline counts as 0). The
    // measurement is not cancelled: it runs to its end and a late answer is
    // dropped.
    static QCoro::Task<ModelDiskSpacePolicy::Assessment> assessment(
        QCoro::Task<ModelDiskSpacePolicy::Assessment> measurement, double deadlineSeconds, TimerSource& timers);

    // The deadline as the line prints it: the shortest text that reads back
    // as the same number, with a decimal point ("1.0", "0.25").
    static QString deadlineText(double seconds);
};
