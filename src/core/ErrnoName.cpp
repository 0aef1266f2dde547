/*
 * Asks glibc for the name, falling back to decimal digits.
 */
#include "core/ErrnoName.h"

#include <cstring>

QString errnoName(int errorNumber) {
    const char* name = ::strerrorname_np(errorNumber);
    return name ? QString::fromLatin1(name) : QString::number(errorNumber);
}
