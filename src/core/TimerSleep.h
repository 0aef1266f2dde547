#pragma once

#include "core/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

// Ends when the timer source's single shot fires or the stop token is
// triggered, whichever comes first; on the caller's thread, which must run
// a Qt event loop.
QCoro::Task<> sleepOnTimer(TimerSource& timers, std::chrono::milliseconds delay, std::stop_token stop = {});
