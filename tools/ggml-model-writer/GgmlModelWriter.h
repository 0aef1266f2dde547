#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Writes model files in the ggml format of the whisper.cpp tree's libraries
// (a magic, a header, then tensor records), with random weights from a fixed
// seed, for the real runtimes' tests and benchmarks. The file is written
// beside its target and renamed into place, so a failed write never replaces
// an earlier file.

// Where the parts of a written file lie, so that a test can damage one.
struct GgmlModelFileLayout {
    struct Tensor {
        std::string name;
        std::uint64_t recordOffset = 0; // its dimension count, the first field of its record
        std::uint64_t dataOffset = 0;
        std::uint64_t dataSize = 0;
    };
    // The first byte after the hyper-parameters.
    std::uint64_t headerEnd = 0;
    // The first tensor record: everything before it is header, filters and
    // vocabulary.
    std::uint64_t tensorsBegin = 0;
    std::uint64_t fileSize = 0;
    std::vector<Tensor> tensors;
};

// The values of one tensor: uniform in [offset - scale, offset + scale).
struct GgmlFill {
    float scale = 0.0f;
    float offset = 0.0f;

    static GgmlFill uniform(float scale, float offset = 0.0f) { return {scale, offset}; }
    static GgmlFill scaledFor(int fanIn);
    static GgmlFill near(float centre) { return uniform(0.05f, centre); }
};

class GgmlModelWriter {
public:
    // ggml's type numbers for the element types written here.
    static constexpr std::int32_t kTypeF32 = 0;
    static constexpr std::int32_t kTypeF16 = 1;
    static constexpr std::int32_t kTypeQ8_0 = 8;
    static constexpr std::int32_t kTypeI32 = 26;
    static constexpr std::uint32_t kFileMagic = 0x67676d6c; // "ggml"

    // Throws std::runtime_error when the file cannot be created.
    GgmlModelWriter(const std::filesystem::path& path, std::uint64_t seed);
    ~GgmlModelWriter();
    GgmlModelWriter(const GgmlModelWriter&) = delete;
    GgmlModelWriter& operator=(const GgmlModelWriter&) = delete;

    void i32(std::int32_t value) { bytes(&value, sizeof value); }
    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void f32(float value) { bytes(&value, sizeof value); }
    void bytes(const void* data, std::size_t size);
    // A length (u32) and the bytes.
    void text(const std::string& value);
    std::uint64_t offset() const { return m_offset; }
    // Uniform in [-1, 1), from the writer's seeded sequence.
    float symmetric();

    // One tensor record: dimension count, name length, type, dimensions
    // (fastest first), name, data. Q8_0 rows are whole blocks of 32; an I32
    // tensor holds zeros.
    void tensor(const std::string& name, std::int32_t type, const std::vector<std::int32_t>& ne, GgmlFill fill);

    // Renames the file into place; throws std::runtime_error when it cannot.
    GgmlModelFileLayout finish(const std::filesystem::path& path);

    GgmlModelFileLayout layout;

private:
    void writeValues(std::int32_t type, std::uint64_t count, GgmlFill fill);

    std::filesystem::path m_partial;
    std::ofstream m_out;
    std::uint64_t m_random;
    std::uint64_t m_offset = 0;
    bool m_finished = false;
};

// A number on a generator's command line: whole, decimal, not negative.
std::optional<long long> ggmlGeneratorNumber(const char* text);

// A generator's end: runs `write`, prints what it wrote to `path` and
// answers the exit status (1, with the failure on standard error, when it
// threw).
int reportGgmlModelWrite(const char* tool, const std::string& path,
                         const std::function<GgmlModelFileLayout()>& write);
