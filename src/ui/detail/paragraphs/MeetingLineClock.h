#pragma once

#include <QStringView>

#include <optional>

// The seconds of the clock time that opens a meeting line: "[mm:ss]" or
// "[h:mm:ss]" with whole, optionally signed numbers (an hours piece that
// does not read counts as 0). None without the brackets, with fewer than two
// pieces, with a minutes or seconds piece that is not a whole number, or
// when a piece or the total in seconds does not fit a 64-bit integer. Pure;
// any thread.
std::optional<double> parseMeetingLineClockTime(QStringView line);
