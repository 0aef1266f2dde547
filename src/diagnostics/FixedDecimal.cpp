/*
 * Formats with std::to_chars, which ignores the locale and rounds from the exact binary value.
 */
#include "diagnostics/FixedDecimal.h"

#include <charconv>

QString formatTenths(double value) {
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // Fixed notation of a huge value such as 1e100 overflows the buffer; Qt then formats it.
    if (written.ec != std::errc())
        return QString::number(value, 'f', 1);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}
