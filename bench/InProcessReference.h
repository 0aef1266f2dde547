#pragma once

// What the benchmarks' in-process reference programs share: their clock, how
// they read the raw 16 kHz float audio the benchmark wrote, and their main;
// and how the benchmark reads back the figures line they print.

#include <QByteArray>
#include <QMap>

#include <chrono>
#include <cstdio>
#include <exception>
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

// Runs `run`; what it throws (the library's own exceptions come through its
// C functions) is printed and fails the program.
inline int referenceMain(int argc, char** argv, int (*run)(int, char**)) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}

// The figures of a reference program's first line, "name=value" fields
// apart by spaces, by name.
inline QMap<QByteArray, QByteArray> referenceFigures(const QByteArray& line) {
    QMap<QByteArray, QByteArray> figures;
    for (const QByteArray& field : line.split(' ')) {
        const qsizetype equals = field.indexOf('=');
        if (equals > 0)
            figures.insert(field.left(equals), field.mid(equals + 1));
    }
    return figures;
}

} // namespace bench
