#include "virevid-model-gen/VirevidModelFiles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace {

constexpr std::uint32_t kGgmlFileMagic = 0x67676d6c; // "ggml"
constexpr std::int32_t kTypeF32 = 0;
constexpr std::int32_t kTypeF16 = 1;
// The library's mel filters cover the bins of a 400-point FFT.
constexpr int kFilterBins = 1 + 400 / 2;

// splitmix64: fast, and the same numbers on every machine for a seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    float symmetric() { return static_cast<float>(next() >> 40) * (2.0f / 16777216.0f) - 1.0f; }

private:
    std::uint64_t m_state;
};

// The values of one tensor: uniform in [offset - scale, offset + scale).
struct Fill {
    float scale = 0.0f;
    float offset = 0.0f;
};

Fill uniform(float scale, float offset = 0.0f) { return {scale, offset}; }
Fill scaledFor(int fanIn) { return uniform(1.0f / std::sqrt(static_cast<float>(fanIn))); }
Fill near(float centre) { return uniform(0.05f, centre); }

class ModelWriter {
public:
    ModelWriter(const std::filesystem::path& path, std::uint64_t seed) : m_partial(partialPath(path)), m_random(seed) {
        m_out.open(m_partial, std::ios::binary | std::ios::trunc);
        if (!m_out)
            throw std::runtime_error("cannot create " + m_partial.string());
    }
    ~ModelWriter() {
        if (!m_finished) {
            m_out.close();
            std::error_code ignored;
            std::filesystem::remove(m_partial, ignored);
        }
    }
    ModelWriter(const ModelWriter&) = delete;
    ModelWriter& operator=(const ModelWriter&) = delete;

    void i32(std::int32_t value) { bytes(&value, sizeof value); }
    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void f32(float value) { bytes(&value, sizeof value); }
    void bytes(const void* data, std::size_t size) {
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        m_offset += size;
    }
    void text(const std::string& value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes(value.data(), value.size());
    }
    std::uint64_t offset() const { return m_offset; }
    Random& random() { return m_random; }

    // One tensor record: dimension count, name length, type, dimensions
    // (fastest first), name, data.
    void tensor(const std::string& name, std::int32_t type, const std::vector<std::int32_t>& ne, Fill fill) {
        VirevidModelFileLayout::Tensor entry;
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

    VirevidModelFileLayout finish(const std::filesystem::path& path) {
        m_out.flush();
        m_out.close();
        if (m_out.fail())
            throw std::runtime_error("cannot write " + m_partial.string());
        std::error_code error;
        std::filesystem::rename(m_partial, path, error);
        if (error)
            throw std::runtime_error("cannot move the model into place at " + path.string() + ": " + error.message());
        m_finished = true;
        layout.fileSize = m_offset;
        return layout;
    }

    VirevidModelFileLayout layout;

private:
    static std::filesystem::path partialPath(const std::filesystem::path& path) {
        std::filesystem::path partial = path;
        partial += ".partial";
        return partial;
    }

    void writeValues(std::int32_t type, std::uint64_t count, Fill fill) {
        constexpr std::uint64_t kChunk = 1 << 16;
        std::vector<float> values(kChunk);
        std::vector<_Float16> halves(type == kTypeF16 ? kChunk : 0);
        for (std::uint64_t done = 0; done < count;) {
            const std::uint64_t n = std::min(kChunk, count - done);
            for (std::uint64_t i = 0; i < n; ++i)
                values[i] = fill.offset + fill.scale * m_random.symmetric();
            if (type == kTypeF16) {
                for (std::uint64_t i = 0; i < n; ++i)
                    halves[i] = static_cast<_Float16>(values[i]);
                bytes(halves.data(), n * sizeof(_Float16));
            } else {
                bytes(values.data(), n * sizeof(float));
            }
            done += n;
        }
    }

    std::filesystem::path m_partial;
    std::ofstream m_out;
    Random m_random;
    std::uint64_t m_offset = 0;
    bool m_finished = false;
};

void requireShape(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(std::string("the model shape cannot be written: ") + what);
}

// The weights of one attention block and its MLP; `prefix` ends in ".".
void writeBlock(ModelWriter& out, const std::string& prefix, int state, std::int32_t wtype, bool cross) {
    const std::vector<std::int32_t> vector{state};
    const std::vector<std::int32_t> square{state, state};
    out.tensor(prefix + "mlp_ln.weight", kTypeF32, vector, near(1.0f));
    out.tensor(prefix + "mlp_ln.bias", kTypeF32, vector, uniform(0.02f));
    out.tensor(prefix + "mlp.0.weight", wtype, {state, 4 * state}, scaledFor(state));
    out.tensor(prefix + "mlp.0.bias", kTypeF32, {4 * state}, uniform(0.02f));
    out.tensor(prefix + "mlp.2.weight", wtype, {4 * state, state}, scaledFor(4 * state));
    out.tensor(prefix + "mlp.2.bias", kTypeF32, vector, uniform(0.02f));
    const std::array<std::string, 2> attentions{"attn", "cross_attn"};
    for (int a = 0; a < (cross ? 2 : 1); ++a) {
        const std::string attn = prefix + attentions[a];
        out.tensor(attn + "_ln.weight", kTypeF32, vector, near(1.0f));
        out.tensor(attn + "_ln.bias", kTypeF32, vector, uniform(0.02f));
        out.tensor(attn + ".query.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".query.bias", kTypeF32, vector, uniform(0.02f));
        out.tensor(attn + ".key.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".value.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".value.bias", kTypeF32, vector, uniform(0.02f));
        out.tensor(attn + ".out.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".out.bias", kTypeF32, vector, uniform(0.02f));
    }
}

void appendLetters(std::vector<std::string>& tokens, std::size_t wanted, const std::string& prefix, int length,
                   char first) {
    std::string piece(static_cast<std::size_t>(length), first);
    while (tokens.size() < wanted) {
        tokens.push_back(prefix + piece);
        int at = length - 1;
        while (at >= 0 && piece[static_cast<std::size_t>(at)] == first + 25) {
            piece[static_cast<std::size_t>(at)] = first;
            --at;
        }
        if (at < 0)
            return;
        ++piece[static_cast<std::size_t>(at)];
    }
}

} // namespace

VirevidSpeechModelShape VirevidSpeechModelShape::small() {
    VirevidSpeechModelShape shape;
    shape.n_vocab = 51865;
    shape.n_audio_state = 768;
    shape.n_audio_head = 12;
    shape.n_audio_layer = 12;
    shape.n_text_state = 768;
    shape.n_text_head = 12;
    shape.n_text_layer = 12;
    return shape;
}

std::vector<std::string> virevidGeneratedTextTokens() {
    // GPT-2 gives its printable bytes the first ids, the others follow.
    std::vector<std::string> tokens;
    std::array<bool, 256> taken{};
    const auto addByte = [&](int byte) {
        tokens.emplace_back(1, static_cast<char>(byte));
        taken[static_cast<std::size_t>(byte)] = true;
    };
    for (int b = '!'; b <= '~'; ++b)
        addByte(b);
    for (int b = 0xA1; b <= 0xAC; ++b)
        addByte(b);
    for (int b = 0xAE; b <= 0xFF; ++b)
        addByte(b);
    for (int b = 0; b < 256; ++b) {
        if (!taken[static_cast<std::size_t>(b)])
            addByte(b);
    }

    // 50,257 text tokens in a multilingual vocabulary, ids 0 to 50,256; the
    // library adds the special tokens after them.
    constexpr std::size_t kTextTokens = 50257;
    for (const int length : {1, 2, 3})
        appendLetters(tokens, kTextTokens, " ", length, 'a');
    for (const int length : {2, 3})
        appendLetters(tokens, kTextTokens, "", length, 'a');
    for (const int length : {1, 2, 3})
        appendLetters(tokens, kTextTokens, " ", length, 'A');
    return tokens;
}

VirevidModelFileLayout writeVirevidSpeechModel(const std::filesystem::path& path, const VirevidSpeechModelShape& shape,
                                               std::uint64_t seed) {
    requireShape(shape.n_vocab >= 51864 && shape.n_vocab <= 51866, "the vocabulary is 51,864 to 51,866 tokens");
    requireShape(shape.n_audio_state == shape.n_text_state, "the audio and text states are one width");
    requireShape(shape.n_audio_head > 0 && shape.n_audio_state % shape.n_audio_head == 0,
                 "the audio heads divide the audio state");
    requireShape(shape.n_text_head > 0 && shape.n_text_state % shape.n_text_head == 0,
                 "the text heads divide the text state");
    requireShape(shape.n_audio_layer > 0 && shape.n_text_layer > 0, "there is at least one layer");
    requireShape(shape.n_audio_ctx > 0 && shape.n_text_ctx > 0 && shape.n_mels > 0, "the contexts are not empty");
    requireShape(shape.ftype == 0 || shape.ftype == 1, "the weights are f32 or f16");

    ModelWriter out(path, seed);
    out.u32(kGgmlFileMagic);
    for (const int value : {shape.n_vocab, shape.n_audio_ctx, shape.n_audio_state, shape.n_audio_head,
                            shape.n_audio_layer, shape.n_text_ctx, shape.n_text_state, shape.n_text_head,
                            shape.n_text_layer, shape.n_mels, shape.ftype})
        out.i32(value);
    out.layout.headerEnd = out.offset();

    out.i32(shape.n_mels);
    out.i32(kFilterBins);
    for (int i = 0; i < shape.n_mels * kFilterBins; ++i)
        out.f32(0.01f + 0.01f * out.random().symmetric());

    std::vector<std::string> tokens = virevidGeneratedTextTokens();
    if (shape.n_vocab == 51864)
        tokens.pop_back(); // English-only: the end-of-text token takes id 50,256
    out.i32(static_cast<std::int32_t>(tokens.size()));
    for (const std::string& token : tokens)
        out.text(token);
    out.layout.tensorsBegin = out.offset();

    const std::int32_t wtype = shape.ftype == 0 ? kTypeF32 : kTypeF16;
    const int state = shape.n_audio_state;
    out.tensor("encoder.positional_embedding", kTypeF32, {state, shape.n_audio_ctx}, uniform(0.02f));
    out.tensor("encoder.conv1.weight", wtype, {3, shape.n_mels, state}, scaledFor(3 * shape.n_mels));
    out.tensor("encoder.conv1.bias", kTypeF32, {1, state}, uniform(0.02f));
    out.tensor("encoder.conv2.weight", wtype, {3, state, state}, scaledFor(3 * state));
    out.tensor("encoder.conv2.bias", kTypeF32, {1, state}, uniform(0.02f));
    out.tensor("encoder.ln_post.weight", kTypeF32, {state}, near(1.0f));
    out.tensor("encoder.ln_post.bias", kTypeF32, {state}, uniform(0.02f));
    for (int i = 0; i < shape.n_audio_layer; ++i)
        writeBlock(out, "encoder.blocks." + std::to_string(i) + ".", state, wtype, false);

    const int textState = shape.n_text_state;
    out.tensor("decoder.positional_embedding", kTypeF32, {textState, shape.n_text_ctx}, uniform(0.02f));
    out.tensor("decoder.token_embedding.weight", wtype, {textState, shape.n_vocab}, uniform(0.1f));
    out.tensor("decoder.ln.weight", kTypeF32, {textState}, near(1.0f));
    out.tensor("decoder.ln.bias", kTypeF32, {textState}, uniform(0.02f));
    for (int i = 0; i < shape.n_text_layer; ++i)
        writeBlock(out, "decoder.blocks." + std::to_string(i) + ".", textState, wtype, true);

    return out.finish(path);
}

VirevidModelFileLayout writeVirevidVadModel(const std::filesystem::path& path, std::uint64_t seed) {
    ModelWriter out(path, seed);
    out.u32(kGgmlFileMagic);
    const std::string type = "silero-16k";
    out.i32(static_cast<std::int32_t>(type.size()));
    out.bytes(type.data(), type.size());
    for (const int part : {5, 1, 2})
        out.i32(part);
    out.i32(512); // window in samples
    out.i32(64);  // context in samples
    // Four encoder layers: in channels, out channels, kernel size.
    constexpr std::array<std::array<int, 3>, 4> kEncoder{{{129, 128, 3}, {128, 64, 3}, {64, 64, 3}, {64, 128, 3}}};
    out.i32(static_cast<std::int32_t>(kEncoder.size()));
    for (const auto& layer : kEncoder) {
        for (const int value : layer)
            out.i32(value);
    }
    constexpr int kLstm = 128;
    for (const int value : {kLstm, kLstm, kLstm, 1}) // LSTM input and hidden size, final conv in and out
        out.i32(value);
    out.layout.headerEnd = out.offset();
    out.layout.tensorsBegin = out.offset();

    out.tensor("_model.stft.forward_basis_buffer", kTypeF16, {256, 1, 258}, uniform(0.1f));
    for (std::size_t i = 0; i < kEncoder.size(); ++i) {
        const auto& [in, outChannels, kernel] = kEncoder[i];
        const std::string prefix = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
        out.tensor(prefix + "weight", kTypeF16, {kernel, in, outChannels}, scaledFor(kernel * in));
        out.tensor(prefix + "bias", kTypeF32, {outChannels}, uniform(0.02f));
    }
    out.tensor("_model.decoder.rnn.weight_ih", kTypeF32, {kLstm, 4 * kLstm}, scaledFor(kLstm));
    out.tensor("_model.decoder.rnn.bias_ih", kTypeF32, {4 * kLstm}, uniform(0.02f));
    out.tensor("_model.decoder.rnn.weight_hh", kTypeF32, {kLstm, 4 * kLstm}, scaledFor(kLstm));
    out.tensor("_model.decoder.rnn.bias_hh", kTypeF32, {4 * kLstm}, uniform(0.02f));
    out.tensor("_model.decoder.decoder.2.weight", kTypeF16, {kLstm, 1}, scaledFor(kLstm));
    out.tensor("_model.decoder.decoder.2.bias", kTypeF32, {1}, uniform(0.02f));
    return out.finish(path);
}
