#pragma once

#include <QString>

// The cue row's time labels. Pure; any thread.

// Whole seconds as "m:ss", or "h:mm:ss" from an hour on; the leading field is
// not padded. Zero, negative and non-finite times read 0:00.
QString formatCueClock(double seconds);
// The same followed by ".mmm", the milliseconds rounded (halves away from
// zero) and carried into the seconds: 59.9996 s reads 1:00.000.
QString formatCueClockWithMillis(double seconds);
// The row's header label: the start alone, or while editing both ends to the
// millisecond joined by an arrow.
QString subtitleCueTimeLabel(double startTime, double endTime, bool isEditing);
