#pragma once

#include <QHashFunctions>

#include <cstddef>
#include <cstring>

// Times are hashed by their bits with -0.0 folded into 0.0, so that values
// that compare equal hash alike.
inline std::size_t qHashSpeakerTime(double value, std::size_t seed) noexcept {
    const double folded = value == 0.0 ? 0.0 : value;
    quint64 bits = 0;
    std::memcpy(&bits, &folded, sizeof bits);
    return ::qHash(bits, seed);
}
