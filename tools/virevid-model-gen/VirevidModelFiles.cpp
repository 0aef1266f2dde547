/*
 * Writes two kinds of random-weight model files through GgmlModelWriter: an encoder-decoder speech
 * model sized by a shape, and a voice activity model whose sizes are fixed here. Both run straight
 * through from magic number and header to the tensors, with the speech model's mel filters and
 * token list in between. The speech shape is checked before its writer is created. One block
 * routine serves encoder and decoder layers, which differ in the cross-attention part. What
 * precedes the tensors is positional, so a value moved or added shifts whatever a loader reads
 * after it.
 */
#include "virevid-model-gen/VirevidModelFiles.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint32_t kGgmlFileMagic = GgmlModelWriter::kFileMagic;
constexpr std::int32_t kTypeF32 = GgmlModelWriter::kTypeF32;
constexpr std::int32_t kTypeF16 = GgmlModelWriter::kTypeF16;
// The library's mel filters cover the bins of a 400-point FFT.
constexpr int kFilterBins = 1 + 400 / 2;

using ModelWriter = GgmlModelWriter;

GgmlFill uniform(float scale, float offset = 0.0f) { return GgmlFill::uniform(scale, offset); }
GgmlFill scaledFor(int fanIn) { return GgmlFill::scaledFor(fanIn); }
GgmlFill near(float centre) { return GgmlFill::near(centre); }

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
    // Encoder blocks stop after attn; decoder blocks add the same tensors under cross_attn. Square
    // matrices serve both, as the audio and text widths are required to be equal.
    for (int a = 0; a < (cross ? 2 : 1); ++a) {
        const std::string attn = prefix + attentions[a];
        out.tensor(attn + "_ln.weight", kTypeF32, vector, near(1.0f));
        out.tensor(attn + "_ln.bias", kTypeF32, vector, uniform(0.02f));
        out.tensor(attn + ".query.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".query.bias", kTypeF32, vector, uniform(0.02f));
        // The key projection is the one without a bias, as in Whisper's attention.
        out.tensor(attn + ".key.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".value.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".value.bias", kTypeF32, vector, uniform(0.02f));
        out.tensor(attn + ".out.weight", wtype, square, scaledFor(state));
        out.tensor(attn + ".out.bias", kTypeF32, vector, uniform(0.02f));
    }
}

void appendLetters(std::vector<std::string>& tokens, std::size_t wanted, const std::string& prefix, int length,
                   char first) {
    // Counts like an odometer with 26 letters to a wheel: from az the last letter returns to a and
    // the one before it steps up, giving ba. After zz no wheel is left, at is -1 and the function
    // returns. It also stops once tokens reaches wanted, which is a total size and not a number to
    // add.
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

// A released model's dimensions: the older multilingual vocabulary, the
// encoder and the decoder alike.
VirevidSpeechModelShape releasedShape(int state, int heads, int layers) {
    VirevidSpeechModelShape shape;
    shape.n_vocab = 51865;
    shape.n_audio_state = state;
    shape.n_audio_head = heads;
    shape.n_audio_layer = layers;
    shape.n_text_state = state;
    shape.n_text_head = heads;
    shape.n_text_layer = layers;
    return shape;
}

} // namespace

VirevidSpeechModelShape VirevidSpeechModelShape::small() {
    // 768 / 12 gives heads 64 wide, and so does 512 / 8 in base().
    return releasedShape(768, 12, 12);
}

VirevidSpeechModelShape VirevidSpeechModelShape::base() {
    return releasedShape(512, 8, 6);
}

std::vector<std::string> virevidGeneratedTextTokens() {
    // GPT-2 gives its printable bytes the first ids, the others follow.
    std::vector<std::string> tokens;
    std::array<bool, 256> taken{};
    const auto addByte = [&](int byte) {
        // The token is the raw byte itself, not the printable character GPT-2's own vocabulary
        // file writes for it. The count of 1 also makes byte 0 a one-character text.
        tokens.emplace_back(1, static_cast<char>(byte));
        taken[static_cast<std::size_t>(byte)] = true;
    };
    // The three ranges give 94 + 12 + 82 = 188 tokens, and ! has id 0.
    for (int b = '!'; b <= '~'; ++b)
        addByte(b);
    for (int b = 0xA1; b <= 0xAC; ++b)
        addByte(b);
    for (int b = 0xAE; b <= 0xFF; ++b)
        addByte(b);
    // The 68 bytes left over, control bytes and the space among them, follow in ascending order
    // and complete the 256; the space gets id 188 + 32 = 220.
    for (int b = 0; b < 256; ++b) {
        if (!taken[static_cast<std::size_t>(b)])
            addByte(b);
    }

    // 50,257 text tokens in a multilingual vocabulary, ids 0 to 50,256; the
    // library adds the special tokens after them.
    constexpr std::size_t kTextTokens = 50257;
    // 26 + 676 + 17,576 = 18,278 tokens that start a word, bringing the total to 18,534.
    for (const int length : {1, 2, 3})
        appendLetters(tokens, kTextTokens, " ", length, 'a');
    // Length 1 is left out because single letters are byte tokens already; a second entry would
    // give one text two ids. The total is now 36,786.
    for (const int length : {2, 3})
        appendLetters(tokens, kTextTokens, "", length, 'a');
    // 13,471 places remain for a possible 18,278 texts, so the limit cuts the three-letter round
    // short and the list ends at exactly 50,257.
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

    // The filter table carries its own dimensions, so n_mels is written again; 80 bands would be
    // followed by 80 * 201 = 16,080 values.
    out.i32(shape.n_mels);
    out.i32(kFilterBins);
    for (int i = 0; i < shape.n_mels * kFilterBins; ++i)
        out.f32(0.01f + 0.01f * out.symmetric());

    std::vector<std::string> tokens = virevidGeneratedTextTokens();
    // Leaves 50,256 texts, ids 0 to 50,255. The count written next comes from the list, so the
    // list has to be shortened first.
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
    // Has a row for each of the n_vocab ids, special tokens included, although the list above
    // holds text tokens alone: 51,865 rows against 50,257 texts.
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
    // Each layer's output channels are the next one's input, 129 to 128 to 64 to 64 to 128, and
    // the last must equal kLstm.
    out.i32(static_cast<std::int32_t>(kEncoder.size()));
    for (const auto& layer : kEncoder) {
        for (const int value : layer)
            out.i32(value);
    }
    constexpr int kLstm = 128;
    for (const int value : {kLstm, kLstm, kLstm, 1}) // LSTM input and hidden size, final conv in and out
        out.i32(value);
    // Both offsets are the same here, as no filters or vocabulary stand between header and
    // tensors.
    out.layout.headerEnd = out.offset();
    out.layout.tensorsBegin = out.offset();

    // 258 is twice 129: a real and an imaginary filter for each of the 256 / 2 + 1 bins, whose
    // magnitudes feed the first encoder layer's 129 channels.
    out.tensor("_model.stft.forward_basis_buffer", kTypeF16, {256, 1, 258}, uniform(0.1f));
    for (std::size_t i = 0; i < kEncoder.size(); ++i) {
        const auto& [in, outChannels, kernel] = kEncoder[i];
        const std::string prefix = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
        // The fan-in counts the whole kernel over the input channels, 3 * 129 = 387 in the first
        // layer.
        out.tensor(prefix + "weight", kTypeF16, {kernel, in, outChannels}, scaledFor(kernel * in));
        out.tensor(prefix + "bias", kTypeF32, {outChannels}, uniform(0.02f));
    }
    // 4 * 128 = 512 rows, one block of 128 for each LSTM gate.
    out.tensor("_model.decoder.rnn.weight_ih", kTypeF32, {kLstm, 4 * kLstm}, scaledFor(kLstm));
    out.tensor("_model.decoder.rnn.bias_ih", kTypeF32, {4 * kLstm}, uniform(0.02f));
    out.tensor("_model.decoder.rnn.weight_hh", kTypeF32, {kLstm, 4 * kLstm}, scaledFor(kLstm));
    out.tensor("_model.decoder.rnn.bias_hh", kTypeF32, {4 * kLstm}, uniform(0.02f));
    out.tensor("_model.decoder.decoder.2.weight", kTypeF16, {kLstm, 1}, scaledFor(kLstm));
    out.tensor("_model.decoder.decoder.2.bias", kTypeF32, {1}, uniform(0.02f));
    return out.finish(path);
}
