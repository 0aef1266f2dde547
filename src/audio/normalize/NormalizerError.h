#pragma once

#include "core/Error.h"

// The normalisers' own failures, by the numbers of the "NormalizedAudioSource"
// domain. code() is "NormalizedAudioSource#<number>".
class NormalizerError final : public Error {
public:
    enum class Code {
        targetFormatUnavailable = 1,
        sourceBufferUnavailable = 2,
        converterUnavailable = 3,
        outputBufferUnavailable = 4,
        notFloatMono = 5,
        conversionFailed = 6,
        flushFailed = 7,
        noAudioTrack = 10,
        cannotConfigureReader = 11,
        readerDidNotStart = 12,
        readerStoppedEarly = 13,
    };

    explicit NormalizerError(Code code);
    Code number() const noexcept { return m_number; }

private:
    Code m_number;
};
