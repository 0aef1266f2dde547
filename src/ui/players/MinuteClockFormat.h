#pragma once

#include <QString>

// Seconds as minutes, seconds and milliseconds for log lines ("1:23.250"),
// both parts truncated toward zero; minutes are not folded into hours
// ("62:05.500"). A value that is not finite gives "-:--.---", one beyond a
// 64-bit count of seconds the count's bound.
QString formatMinuteClockWithMillis(double seconds);
