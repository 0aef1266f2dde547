#pragma once

#include <cstdint>

// The byte at `offset` of every file the import test file system serves.
// The period (251, a prime) divides no chunk or page size and the slow rise
// changes every 64 KiB, so a copy that loses, repeats or reorders a read
// never matches.
inline unsigned char importTestFuseByte(std::uint64_t offset) {
    return static_cast<unsigned char>(offset % 251 + offset / 65'536);
}
