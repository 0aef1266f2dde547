#pragma once

// How a benchmark with steps of its own gives up: the failure is thrown, so
// that what it made on disk (temporary folders, generated models) goes on the
// way out, and main prints it and fails.

#include <QString>

#include <stdexcept>

namespace bench {

struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void failBench(const QString& why) {
    throw BenchFailure(why.toStdString());
}

} // namespace bench
