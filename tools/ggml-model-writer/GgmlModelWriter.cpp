/*
 * Streams a ggml model to a partial file while a running byte offset records where each tensor
 * record lies. A generator writes its header through the number, text and byte calls, then its
 * tensors, then finishes once. Finishing renames the partial file into place; without that, the
 * destructor deletes it. Each random value advances one seeded state, so the contents depend on
 * the order of the calls as well as on the seed.
 */
#include "ggml-model-writer/GgmlModelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace {

std::filesystem::path partialPathOf(const std::filesystem::path& path) {
    // The suffix joins the file name itself, model.bin giving model.bin.partial, so both names lie
    // in one directory and the rename stays on one file system.
    std::filesystem::path partial = path;
    partial += ".partial";
    return partial;
}

constexpr std::uint64_t kQ8Block = 32;

} // namespace

// The wider the input, the smaller the values: a fan-in of 64 gives the range [-0.125, 0.125).
GgmlFill GgmlFill::scaledFor(int fanIn) {
    return uniform(1.0f / std::sqrt(static_cast<float>(fanIn)));
}

GgmlModelWriter::GgmlModelWriter(const std::filesystem::path& path, std::uint64_t seed)
    : m_partial(partialPathOf(path)), m_random(seed) {
    m_out.open(m_partial, std::ios::binary | std::ios::trunc);
    if (!m_out)
        throw std::runtime_error("cannot create " + m_partial.string());
}

GgmlModelWriter::~GgmlModelWriter() {
    if (!m_finished) {
        m_out.close();
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(m_partial, ignored);
    }
}

void GgmlModelWriter::bytes(const void* data, std::size_t size) {
    m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed write is not reported here: the stream keeps its failed state, and finish tests it
    // once for all calls.
    m_offset += size;
}

void GgmlModelWriter::text(const std::string& value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes(value.data(), value.size());
}

// splitmix64: fast, and the same numbers on every machine for a seed.
float GgmlModelWriter::symmetric() {
    std::uint64_t z = (m_random += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0 and 16777215 gives just
    // under 1, so 1 itself never comes out.
    return static_cast<float>(z >> 40) * (2.0f / 16777216.0f) - 1.0f;
}

void GgmlModelWriter::tensor(const std::string& name, std::int32_t type, const std::vector<std::int32_t>& ne,
                             GgmlFill fill) {
    // Checked before the first field goes out, so a refused tensor leaves no half record. A first
    // dimension of 64 passes, 48 throws.
    if (type == kTypeQ8_0 && (ne.empty() || ne.front() % static_cast<std::int32_t>(kQ8Block) != 0))
        throw std::runtime_error("the rows of " + name + " are not whole q8_0 blocks");
    GgmlModelFileLayout::Tensor entry;
    entry.name = name;
    entry.recordOffset = m_offset;
    i32(static_cast<std::int32_t>(ne.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(type);
    std::uint64_t count = 1;
    for (const std::int32_t n : ne) {
        i32(n);
        count *= static_cast<std::uint64_t>(n);
    }
    bytes(name.data(), name.size());
    entry.dataOffset = m_offset;
    writeValues(type, count, fill);
    entry.dataSize = m_offset - entry.dataOffset;
    layout.tensors.push_back(std::move(entry));
}

GgmlModelFileLayout GgmlModelWriter::finish(const std::filesystem::path& path) {
    m_out.flush();
    m_out.close();
    // Tested after the close, because buffered bytes may fail only on their way out.
    if (m_out.fail())
        throw std::runtime_error("cannot write " + m_partial.string());
    std::error_code error;
    std::filesystem::rename(m_partial, path, error);
    if (error)
        throw std::runtime_error("cannot move the model into place at " + path.string() + ": " + error.message());
    // Until the rename has worked, the destructor still removes the partial file.
    m_finished = true;
    layout.fileSize = m_offset;
    return layout;
}

void GgmlModelWriter::writeValues(std::int32_t type, std::uint64_t count, GgmlFill fill) {
    if (type == kTypeI32) {
        const std::vector<std::int32_t> zeros(count, 0);
        bytes(zeros.data(), zeros.size() * sizeof(std::int32_t));
        return;
    }
    constexpr std::uint64_t kChunk = 1 << 16; // a multiple of the q8_0 block
    std::vector<float> values(kChunk);
    std::vector<_Float16> halves(type == kTypeF16 ? kChunk : 0);
    // Only the last chunk can be short. For q8_0 it still ends on a whole block, since tensor has
    // checked that the first dimension is a multiple of 32.
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n = std::min(kChunk, count - done);
        for (std::uint64_t i = 0; i < n; ++i)
            values[i] = fill.offset + fill.scale * symmetric();
        if (type == kTypeF16) {
            for (std::uint64_t i = 0; i < n; ++i)
                halves[i] = static_cast<_Float16>(values[i]);
            bytes(halves.data(), n * sizeof(_Float16));
        } else if (type == kTypeQ8_0) {
            // A block: its scale in f16, then 32 signed bytes.
            for (std::uint64_t block = 0; block < n; block += kQ8Block) {
                float largest = 0.0f;
                for (std::uint64_t i = 0; i < kQ8Block; ++i)
                    largest = std::max(largest, std::fabs(values[block + i]));
                // The largest magnitude maps to 127: with 0.254 the scale is 0.002, and -0.1
                // becomes -50. A block of zeros has scale 0 and must skip the division below.
                const float scale = largest / 127.0f;
                const _Float16 stored = static_cast<_Float16>(scale);
                bytes(&stored, sizeof stored);
                std::int8_t quants[kQ8Block];
                for (std::uint64_t i = 0; i < kQ8Block; ++i)
                    quants[i] = scale == 0.0f ? 0 : static_cast<std::int8_t>(std::lround(values[block + i] / scale));
                bytes(quants, sizeof quants);
            }
        } else {
            bytes(values.data(), n * sizeof(float));
        }
        done += n;
    }
}

std::optional<long long> ggmlGeneratorNumber(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Refuses text without digits, and digits with anything after them, such as 12x.
    if (end == text || *end != '\0' || value < 0)
        return std::nullopt;
    return value;
}

int reportGgmlModelWrite(const char* tool, const std::string& path,
                         const std::function<GgmlModelFileLayout()>& write) {
    try {
        const GgmlModelFileLayout layout = write();
        std::printf("%s: %llu bytes, %zu tensors\n", path.c_str(), static_cast<unsigned long long>(layout.fileSize),
                    layout.tensors.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", tool, error.what());
        return 1;
    }
    return 0;
}
