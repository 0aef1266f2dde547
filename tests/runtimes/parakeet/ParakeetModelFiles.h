#pragma once

#include "parakeet-model-gen/ParakeetModelFiles.h"
#include "support/TempDir.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

// Generated model files and the byte surgery the damage cases do on them.
namespace parakeetfiles {

inline constexpr std::uint64_t kSeed = 20260101;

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

} // namespace parakeetfiles
