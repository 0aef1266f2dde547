#pragma once

#include "parakeet-model-gen/ParakeetModelFiles.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/LogCapture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

// Generated model files, the byte surgery the damage cases do on them, and
// the audio the runs decode.
namespace parakeetfiles {

inline constexpr std::uint64_t kSeed = 20260101;
// The library's first line when it reads a model file.
inline const QString kLibraryLoadLine = QStringLiteral("[parakeet.cpp] parakeet_model_load: loading model");

// Sample `i` of a tone with noise, the same on every machine: the weights
// are random, so what the audio says does not matter, only that it is not
// silence.
inline float toneWithNoiseAt(qint64 i) {
    std::uint32_t noise = static_cast<std::uint32_t>(i) * 2654435761u;
    noise ^= noise >> 15;
    const float jitter = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    return 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 16000.0)) +
           0.05f * jitter;
}

// A sample source over toneWithNoiseAt.
inline void readToneWithNoise(qint64 offset, std::span<float> destination) {
    for (std::size_t i = 0; i < destination.size(); ++i)
        destination[i] = toneWithNoiseAt(offset + static_cast<qint64>(i));
}

inline std::string encoded(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void putInt32(std::string& bytes, std::uint64_t offset, std::int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The offset of header field `index` (0: the vocabulary size).
inline std::uint64_t headerField(int index) {
    return 4 + 4 * static_cast<std::uint64_t>(index);
}

// The offset of the first vocabulary piece's length.
inline std::uint64_t firstPieceLength(const ParakeetModelShape& shape, const ParakeetModelFileLayout& layout) {
    const std::uint64_t filters = 8 + 4 * static_cast<std::uint64_t>(shape.n_mels * (shape.n_fft / 2 + 1));
    const std::uint64_t window = 4 + 4 * static_cast<std::uint64_t>(shape.n_window);
    return layout.headerEnd + filters + window + 4 * shape.tdt_durations.size() + 4;
}

// Fails the test unless loading `folder` throws ParakeetRuntimeError
// modelUnusable with `problem` in its detail before the library opened
// anything in this process.
inline void expectModelUnusable(ParakeetModelRuntime& runtime, const QString& folder, const QString& problem) {
    LogCapture log;
    try {
        runtime.loadModels(folder, std::nullopt);
        ADD_FAILURE() << "loaded";
    } catch (const ParakeetRuntimeError& error) {
        EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::modelUnusable);
        EXPECT_EQ(error.code(), QStringLiteral("model_unusable"));
        EXPECT_TRUE(error.logDetail().contains(problem)) << error.logDetail().toStdString();
    }
    EXPECT_EQ(log.count(kLibraryLoadLine), 0)
        << log.lines().join(u'\n').toStdString();
}

} // namespace parakeetfiles
