#pragma once

#include <QString>

// "HH:MM:SS.mmm", rounded to whole milliseconds; hours grow past two digits.
// A negative or non-finite time reads as 0. Pure; any thread.
QString formatClockTimestamp(double seconds);
