#pragma once

// What the benchmarks that print their own figures share: a figure as fixed
// decimal text, a size in megabytes and a repeatable pseudo-random sequence
// for their inputs.

#include <charconv>
#include <string>

namespace bench {

inline std::string decimal(double value, int precision = 1) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

// A size in whole megabytes, "1234 MB".
inline std::string megabytes(long long bytes) {
    return decimal(static_cast<double>(bytes) / 1e6, 0) + " MB";
}

// A fixed pseudo-random sequence, so every run works on the same input.
class Sequence {
public:
    unsigned next(unsigned bound) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((m_state >> 33) % bound);
    }

private:
    unsigned long long m_state = 0x2545F4914F6CDD1DULL;
};

} // namespace bench
