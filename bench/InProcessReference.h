#pragma once

// What the benchmarks' in-process reference programs share: their clock and
// how they read the raw 16 kHz float audio the benchmark wrote.

#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

using ReferenceClock = std::chrono::steady_clock;

inline double secondsSince(ReferenceClock::time_point start) {
    return std::chrono::duration<double>(ReferenceClock::now() - start).count();
}

// The whole file of native float samples; false when it cannot be read or
// holds none.
inline bool readRawSamples(const char* path, std::vector<float>& samples) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    samples.resize(bytes > 0 ? size_t(bytes) / sizeof(float) : 0);
    const size_t read = std::fread(samples.data(), sizeof(float), samples.size(), file);
    std::fclose(file);
    return bytes > 0 && read == samples.size();
}

} // namespace bench
