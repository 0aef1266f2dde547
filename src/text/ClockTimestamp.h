#pragma once

#include <QString>

// "HH:MM:SS.mmm", rounded to whole milliseconds (halves away from zero);
// hours grow past two digits. A negative or non-finite time reads as 0, and
// a time beyond any recording is held at a bound so the milliseconds always
// fit. Pure; any thread.
QString formatClockTimestamp(double seconds);
