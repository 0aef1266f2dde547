#pragma once

#include <QString>

// A time as every diagnostics text prints it: ISO 8601 internet date and
// time in UTC to the whole second, "2026-03-01T14:05:09Z". The time is
// seconds since 1970; a fraction is dropped. A time outside the years 1 to
// 9999 (or not a number) prints as "unknown".
QString formatInternetDateTime(double secondsSince1970);
