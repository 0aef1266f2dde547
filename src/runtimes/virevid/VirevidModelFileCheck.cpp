#include "runtimes/virevid/VirevidModelFileCheck.h"

#include "core/ErrnoName.h"

#include "ggml.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Rejected {
    QString why;
};

[[noreturn]] void reject(QString why) {
    throw Rejected{std::move(why)};
}

// Reads a file front to back through a buffer, with skips over tensor data.
class Reader {
public:
    Reader(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t remaining() const { return m_size - m_offset; }

    template <typename T>
    T value(const char* part) {
        T result;
        read(&result, sizeof result, part);
        return result;
    }

    void read(void* out, std::size_t n, const char* part) {
        if (n > remaining())
            reject(u"truncated %1"_s.arg(QLatin1StringView(part)));
        if (m_offset < m_bufferStart || m_offset + n > m_bufferStart + m_buffer.size())
            fill(n);
        std::memcpy(out, m_buffer.data() + (m_offset - m_bufferStart), n);
        m_offset += n;
    }

    void skip(std::uint64_t n, const char* part) {
        if (n > remaining())
            reject(u"truncated %1"_s.arg(QLatin1StringView(part)));
        m_offset += n;
    }

private:
    void fill(std::size_t atLeast) {
        constexpr std::size_t kBlock = 256 * 1024;
        m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(atLeast, kBlock), remaining())));
        m_bufferStart = m_offset;
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::pread(m_fd, m_buffer.data() + done, m_buffer.size() - done,
                                      static_cast<off_t>(m_offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                reject(u"cannot read (%1)"_s.arg(errnoName(errno)));
            if (n == 0)
                reject(u"file shrank while read"_s);
            done += static_cast<std::size_t>(n);
        }
    }

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_offset = 0;
    std::vector<char> m_buffer;
    std::uint64_t m_bufferStart = 0;
};

struct ExpectedTensor {
    ggml_type type;
    std::int64_t ne[3];
    std::uint64_t bytes;
    bool seen = false;
};

class ExpectedTensors {
public:
    void add(const std::string& name, ggml_type type, std::int64_t ne0, std::int64_t ne1 = 1, std::int64_t ne2 = 1) {
        // ggml asserts that a row is made of whole blocks of its type.
        if (ne0 % ggml_blck_size(type) != 0)
            reject(u"rows do not fit the weight type"_s);
        const std::uint64_t bytes = ggml_row_size(type, ne0) * static_cast<std::uint64_t>(ne1 * ne2);
        m_tensors.insert_or_assign(name, ExpectedTensor{type, {ne0, ne1, ne2}, bytes});
    }

    // The records from the reader's position to the end of the file, each one
    // as the library's loader reads it.
    void readRecords(Reader& reader) {
        while (reader.remaining() > 0) {
            const auto nDims = reader.value<std::int32_t>("tensor record");
            const auto nameLength = reader.value<std::int32_t>("tensor record");
            const auto storedType = reader.value<std::int32_t>("tensor record");
            // The loader reads the dimensions into an array of four.
            if (nDims < 1 || nDims > 4)
                reject(u"bad tensor dimension count"_s);
            if (nameLength < 1 || nameLength > 256)
                reject(u"bad tensor name length"_s);
            // The loader looks the size of the stored type up in a table
            // that ends at GGML_TYPE_COUNT.
            if (storedType < 0 || storedType >= GGML_TYPE_COUNT)
                reject(u"unknown weight type"_s);

            std::int64_t ne[4] = {1, 1, 1, 1};
            std::int64_t elements = 1;
            for (int i = 0; i < nDims; ++i) {
                ne[i] = reader.value<std::int32_t>("tensor record");
                if (ne[i] < 1)
                    reject(u"bad tensor dimension"_s);
                elements *= ne[i];
                // The loader counts elements in an int32.
                if (elements > INT32_MAX)
                    reject(u"tensor too large"_s);
            }
            std::string name(static_cast<std::size_t>(nameLength), '\0');
            reader.read(name.data(), name.size(), "tensor record");

            const auto found = m_tensors.find(name);
            if (found == m_tensors.end())
                reject(u"unknown tensor"_s);
            ExpectedTensor& tensor = found->second;
            if (tensor.seen)
                reject(u"tensor stored twice"_s);
            if (ne[0] != tensor.ne[0] || ne[1] != tensor.ne[1] || ne[2] != tensor.ne[2] ||
                elements != tensor.ne[0] * tensor.ne[1] * tensor.ne[2])
                reject(u"tensor shape differs"_s);
            const std::uint64_t storedBytes =
                static_cast<std::uint64_t>(elements) * ggml_type_size(static_cast<ggml_type>(storedType)) /
                static_cast<std::uint64_t>(ggml_blck_size(tensor.type));
            if (storedBytes != tensor.bytes)
                reject(u"tensor size differs"_s);
            // The loader reads the expected size and takes a short last
            // tensor as loaded.
            reader.skip(tensor.bytes, "tensor data");
            tensor.seen = true;
        }
        // With no tensor at all the loader assumes an empty model for testing.
        for (const auto& [name, tensor] : m_tensors) {
            if (!tensor.seen)
                reject(u"missing tensor"_s);
        }
    }

private:
    std::map<std::string, ExpectedTensor> m_tensors;
};

// The weight type of the file's ftype, for the values ggml maps to one; any
// other value makes the library abort.
ggml_type weightType(std::int32_t storedFtype) {
    const std::int32_t ftype = storedFtype % GGML_QNT_VERSION_FACTOR;
    switch (static_cast<ggml_ftype>(ftype)) {
    case GGML_FTYPE_UNKNOWN:
    case GGML_FTYPE_MOSTLY_Q4_1_SOME_F16:
        break;
    case GGML_FTYPE_ALL_F32:
    case GGML_FTYPE_MOSTLY_F16:
    case GGML_FTYPE_MOSTLY_Q4_0:
    case GGML_FTYPE_MOSTLY_Q4_1:
    case GGML_FTYPE_MOSTLY_Q8_0:
    case GGML_FTYPE_MOSTLY_Q5_0:
    case GGML_FTYPE_MOSTLY_Q5_1:
    case GGML_FTYPE_MOSTLY_Q2_K:
    case GGML_FTYPE_MOSTLY_Q3_K:
    case GGML_FTYPE_MOSTLY_Q4_K:
    case GGML_FTYPE_MOSTLY_Q5_K:
    case GGML_FTYPE_MOSTLY_Q6_K:
    case GGML_FTYPE_MOSTLY_IQ2_XXS:
    case GGML_FTYPE_MOSTLY_IQ2_XS:
    case GGML_FTYPE_MOSTLY_IQ3_XXS:
    case GGML_FTYPE_MOSTLY_IQ1_S:
    case GGML_FTYPE_MOSTLY_IQ4_NL:
    case GGML_FTYPE_MOSTLY_IQ3_S:
    case GGML_FTYPE_MOSTLY_IQ2_S:
    case GGML_FTYPE_MOSTLY_IQ4_XS:
    case GGML_FTYPE_MOSTLY_IQ1_M:
    case GGML_FTYPE_MOSTLY_BF16:
    case GGML_FTYPE_MOSTLY_MXFP4:
    case GGML_FTYPE_MOSTLY_NVFP4:
    case GGML_FTYPE_MOSTLY_Q1_0:
        return ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(ftype));
    }
    reject(u"unknown weight type"_s);
}

bool within(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

void addBlock(ExpectedTensors& tensors, const std::string& prefix, std::int64_t state, ggml_type wtype, bool cross) {
    tensors.add(prefix + "mlp_ln.weight", GGML_TYPE_F32, state);
    tensors.add(prefix + "mlp_ln.bias", GGML_TYPE_F32, state);
    tensors.add(prefix + "mlp.0.weight", wtype, state, 4 * state);
    tensors.add(prefix + "mlp.0.bias", GGML_TYPE_F32, 4 * state);
    tensors.add(prefix + "mlp.2.weight", wtype, 4 * state, state);
    tensors.add(prefix + "mlp.2.bias", GGML_TYPE_F32, state);
    for (const char* attention : {"attn", "cross_attn"}) {
        const std::string attn = prefix + attention;
        tensors.add(attn + "_ln.weight", GGML_TYPE_F32, state);
        tensors.add(attn + "_ln.bias", GGML_TYPE_F32, state);
        tensors.add(attn + ".query.weight", wtype, state, state);
        tensors.add(attn + ".query.bias", GGML_TYPE_F32, state);
        tensors.add(attn + ".key.weight", wtype, state, state);
        tensors.add(attn + ".value.weight", wtype, state, state);
        tensors.add(attn + ".value.bias", GGML_TYPE_F32, state);
        tensors.add(attn + ".out.weight", wtype, state, state);
        tensors.add(attn + ".out.bias", GGML_TYPE_F32, state);
        if (!cross)
            break;
    }
}

void checkSpeechModel(Reader& reader) {
    if (reader.value<std::uint32_t>("header") != GGML_FILE_MAGIC)
        reject(u"bad magic"_s);

    const auto nVocab = reader.value<std::int32_t>("header");
    const auto nAudioCtx = reader.value<std::int32_t>("header");
    const auto nAudioState = reader.value<std::int32_t>("header");
    const auto nAudioHead = reader.value<std::int32_t>("header");
    const auto nAudioLayer = reader.value<std::int32_t>("header");
    const auto nTextCtx = reader.value<std::int32_t>("header");
    const auto nTextState = reader.value<std::int32_t>("header");
    const auto nTextHead = reader.value<std::int32_t>("header");
    const auto nTextLayer = reader.value<std::int32_t>("header");
    const auto nMels = reader.value<std::int32_t>("header");
    const auto ftype = reader.value<std::int32_t>("header");
    // The special token ids are fixed for these three vocabularies; the
    // encoder's window gives two mel frames per audio position; the graphs
    // split the state into whole heads and join audio and text states.
    const bool sane = within(nVocab, 51864, 51866) && within(nAudioCtx, 1, 1500) && within(nAudioState, 1, 8192) &&
                      within(nAudioHead, 1, nAudioState) && nAudioState % nAudioHead == 0 &&
                      within(nAudioLayer, 1, 128) && within(nTextCtx, 1, 4096) && nTextState == nAudioState &&
                      within(nTextHead, 1, nTextState) && nTextState % nTextHead == 0 && within(nTextLayer, 1, 128) &&
                      within(nMels, 1, 512);
    if (!sane)
        reject(u"implausible hyper-parameters"_s);
    const ggml_type wtype = weightType(ftype);
    const ggml_type convType = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;

    // The mel filters: one row per mel band over the 201 bins of the FFT.
    const auto filterMels = reader.value<std::int32_t>("mel filters");
    const auto filterBins = reader.value<std::int32_t>("mel filters");
    if (filterMels != nMels || filterBins != 1 + 400 / 2)
        reject(u"mel filters do not match the model"_s);
    reader.skip(static_cast<std::uint64_t>(filterMels) * static_cast<std::uint64_t>(filterBins) * sizeof(float),
                "mel filters");

    const auto storedTokens = reader.value<std::int32_t>("vocabulary");
    if (!within(storedTokens, 0, nVocab))
        reject(u"bad vocabulary size"_s);
    for (std::int32_t i = 0; i < storedTokens; ++i)
        reader.skip(reader.value<std::uint32_t>("vocabulary"), "vocabulary");

    ExpectedTensors tensors;
    const std::int64_t state = nAudioState;
    tensors.add("encoder.positional_embedding", GGML_TYPE_F32, state, nAudioCtx);
    tensors.add("encoder.conv1.weight", convType, 3, nMels, state);
    tensors.add("encoder.conv1.bias", GGML_TYPE_F32, 1, state);
    tensors.add("encoder.conv2.weight", convType, 3, state, state);
    tensors.add("encoder.conv2.bias", GGML_TYPE_F32, 1, state);
    tensors.add("encoder.ln_post.weight", GGML_TYPE_F32, state);
    tensors.add("encoder.ln_post.bias", GGML_TYPE_F32, state);
    for (int i = 0; i < nAudioLayer; ++i)
        addBlock(tensors, "encoder.blocks." + std::to_string(i) + ".", state, wtype, false);
    tensors.add("decoder.positional_embedding", GGML_TYPE_F32, nTextState, nTextCtx);
    tensors.add("decoder.token_embedding.weight", wtype, nTextState, nVocab);
    tensors.add("decoder.ln.weight", GGML_TYPE_F32, nTextState);
    tensors.add("decoder.ln.bias", GGML_TYPE_F32, nTextState);
    for (int i = 0; i < nTextLayer; ++i)
        addBlock(tensors, "decoder.blocks." + std::to_string(i) + ".", nTextState, wtype, true);
    tensors.readRecords(reader);
}

void checkVoiceActivityModel(Reader& reader) {
    if (reader.value<std::uint32_t>("header") != GGML_FILE_MAGIC)
        reject(u"bad magic"_s);
    const auto typeLength = reader.value<std::int32_t>("header");
    if (!within(typeLength, 0, 1024))
        reject(u"bad model type"_s);
    reader.skip(static_cast<std::uint64_t>(typeLength), "header");
    for (int i = 0; i < 3; ++i) // version
        reader.value<std::int32_t>("header");
    const auto window = reader.value<std::int32_t>("header");
    reader.value<std::int32_t>("header"); // context, unused by the library

    // The library's graph is Silero v5's with its sizes written in: a
    // 512-sample window, four encoder layers of these channels, a 128-wide
    // LSTM and one output.
    constexpr std::int32_t kEncoder[4][3] = {{129, 128, 3}, {128, 64, 3}, {64, 64, 3}, {64, 128, 3}};
    bool sane = window == 512 && reader.value<std::int32_t>("header") == 4;
    for (const auto& layer : kEncoder) {
        for (const std::int32_t expected : layer)
            sane = reader.value<std::int32_t>("header") == expected && sane;
    }
    for (const std::int32_t expected : {128, 128, 128, 1})
        sane = reader.value<std::int32_t>("header") == expected && sane;
    if (!sane)
        reject(u"not a Silero v5 model"_s);

    ExpectedTensors tensors;
    tensors.add("_model.stft.forward_basis_buffer", GGML_TYPE_F16, 256, 1, 258);
    for (int i = 0; i < 4; ++i) {
        const std::string prefix = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
        tensors.add(prefix + "weight", GGML_TYPE_F16, kEncoder[i][2], kEncoder[i][0], kEncoder[i][1]);
        tensors.add(prefix + "bias", GGML_TYPE_F32, kEncoder[i][1]);
    }
    tensors.add("_model.decoder.rnn.weight_ih", GGML_TYPE_F32, 128, 512);
    tensors.add("_model.decoder.rnn.bias_ih", GGML_TYPE_F32, 512);
    tensors.add("_model.decoder.rnn.weight_hh", GGML_TYPE_F32, 128, 512);
    tensors.add("_model.decoder.rnn.bias_hh", GGML_TYPE_F32, 512);
    tensors.add("_model.decoder.decoder.2.weight", GGML_TYPE_F16, 128, 1);
    tensors.add("_model.decoder.decoder.2.bias", GGML_TYPE_F32, 1);
    tensors.readRecords(reader);
}

} // namespace

VirevidModelFileCheck::VirevidModelFileCheck(const char* path, Kind kind) {
    if (path == nullptr || *path == '\0') {
        m_problem = u"no path"_s;
        return;
    }
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        m_problem = u"cannot open (%1)"_s.arg(errnoName(errno));
        return;
    }
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        m_problem = u"cannot stat (%1)"_s.arg(errnoName(errno));
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        m_problem = u"not a regular file"_s;
        return;
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
    try {
        Reader reader(m_fd, m_size);
        if (kind == Kind::speech)
            checkSpeechModel(reader);
        else
            checkVoiceActivityModel(reader);
    } catch (const Rejected& rejected) {
        m_problem = rejected.why;
    } catch (const std::bad_alloc&) {
        m_problem = u"out of memory"_s;
    }
}

VirevidModelFileCheck::~VirevidModelFileCheck() {
    if (m_fd >= 0)
        ::close(m_fd);
}
