#pragma once

#include <QtGlobal>

#include <stdexcept>

// Size arithmetic of the diarizer's buffers: an overflow or a negative
// result throws std::length_error, so no wrong-sized buffer is ever made.
inline qint64 nemotron3SizeProduct(qint64 a, qint64 b) {
    qint64 result = 0;
    if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &result))
        throw std::length_error("Nemotron3: a buffer size overflows");
    return result;
}

inline qint64 nemotron3SizeSum(qint64 a, qint64 b) {
    qint64 result = 0;
    if (a < 0 || b < 0 || __builtin_add_overflow(a, b, &result))
        throw std::length_error("Nemotron3: a buffer size overflows");
    return result;
}
