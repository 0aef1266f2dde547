/*
 * Walks a model file from front to back with a single reader, compares its header values with what
 * the matching network needs, then builds the list of tensors those values imply and has
 * readRecords compare the rest of the file with it. The constructor opens the file, picks the
 * speech or the voice-activity walk, and turns a rejection or exhausted memory into the text that
 * passed() tests. Reading is sequential, so the order of the value and skip calls is the file's
 * layout and cannot be rearranged.
 */
#include "runtimes/virevid/VirevidModelFileCheck.h"

#include "runtimes/ggml/GgmlModelFileReader.h"

#include "ggml.h"

#include <string>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both ends count as inside: within(nVocab, 51864, 51866) accepts exactly three sizes.
bool within(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

// Lists one transformer block. Shapes are in ggml order, row length first, so the layer that
// widens a state of 384 is 384 by 1536. Only the projection weights take wtype; norms and biases
// stay F32 in a quantised file too.
void addBlock(GgmlExpectedTensors& tensors, const std::string& prefix, std::int64_t state, std::int32_t wtype, bool cross) {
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
        // The key projection has no bias, unlike query, value and out.
        tensors.add(attn + ".key.weight", wtype, state, state);
        tensors.add(attn + ".value.weight", wtype, state, state);
        tensors.add(attn + ".value.bias", GGML_TYPE_F32, state);
        tensors.add(attn + ".out.weight", wtype, state, state);
        tensors.add(attn + ".out.bias", GGML_TYPE_F32, state);
        // An encoder block stops after "attn" with 6 + 9 = 15 tensors; a decoder block goes round
        // again for "cross_attn" and has 24.
        if (!cross)
            break;
    }
}

void checkSpeechModel(GgmlModelFileReader& reader) {
    if (reader.value<std::uint32_t>("header") != GGML_FILE_MAGIC)
        rejectGgmlModelFile(u"bad magic"_s);

    // Read as signed, so a negative count fails the range tests below instead of becoming a huge
    // positive one.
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
    // The order inside the condition matters: each head count is found to be at least 1 before it
    // divides the state, so a zero ends the chain instead of dividing by it. A state of 384 passes
    // with 6 heads (64 each) and fails with 5.
    if (!sane)
        rejectGgmlModelFile(u"implausible hyper-parameters"_s);
    const std::int32_t wtype = ggmlWeightTypeOf(ftype);
    // Convolution kernels are never quantised: they are F32 when the weights are, and F16 for
    // every other weight type.
    const std::int32_t convType = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;

    // The mel filters: one row per mel band over the 201 bins of the FFT.
    const auto filterMels = reader.value<std::int32_t>("mel filters");
    const auto filterBins = reader.value<std::int32_t>("mel filters");
    if (filterMels != nMels || filterBins != 1 + 400 / 2)
        rejectGgmlModelFile(u"mel filters do not match the model"_s);
    // Widened before multiplying, so the product is formed in 64 bits; 80 mel bands give 80 × 201
    // × 4 = 64,320 bytes.
    reader.skip(static_cast<std::uint64_t>(filterMels) * static_cast<std::uint64_t>(filterBins) * sizeof(float),
                u"mel filters"_s);

    // A file may store fewer token texts than nVocab, even none.
    const auto storedTokens = reader.value<std::int32_t>("vocabulary");
    if (!within(storedTokens, 0, nVocab))
        rejectGgmlModelFile(u"bad vocabulary size"_s);
    // Each entry is a 32-bit length followed by that many bytes; the inner read takes the length
    // before the skip passes over the text.
    for (std::int32_t i = 0; i < storedTokens; ++i)
        reader.skip(reader.value<std::uint32_t>("vocabulary"), u"vocabulary"_s);

    GgmlExpectedTensors tensors;
    const std::int64_t state = nAudioState;
    tensors.add("encoder.positional_embedding", GGML_TYPE_F32, state, nAudioCtx);
    tensors.add("encoder.conv1.weight", convType, 3, nMels, state);
    // The convolution biases have two dimensions, 1 by state, where the other biases have one.
    tensors.add("encoder.conv1.bias", GGML_TYPE_F32, 1, state);
    tensors.add("encoder.conv2.weight", convType, 3, state, state);
    tensors.add("encoder.conv2.bias", GGML_TYPE_F32, 1, state);
    tensors.add("encoder.ln_post.weight", GGML_TYPE_F32, state);
    tensors.add("encoder.ln_post.bias", GGML_TYPE_F32, state);
    for (int i = 0; i < nAudioLayer; ++i)
        addBlock(tensors, "encoder.blocks." + std::to_string(i) + ".", state, wtype, false);
    tensors.add("decoder.positional_embedding", GGML_TYPE_F32, nTextState, nTextCtx);
    // Sized by nVocab and not by storedTokens, which may be smaller.
    tensors.add("decoder.token_embedding.weight", wtype, nTextState, nVocab);
    tensors.add("decoder.ln.weight", GGML_TYPE_F32, nTextState);
    tensors.add("decoder.ln.bias", GGML_TYPE_F32, nTextState);
    for (int i = 0; i < nTextLayer; ++i)
        addBlock(tensors, "decoder.blocks." + std::to_string(i) + ".", nTextState, wtype, true);
    // The reader now stands at the first tensor record, and the list must be complete before this
    // call.
    tensors.readRecords(reader);
}

void checkVoiceActivityModel(GgmlModelFileReader& reader) {
    if (reader.value<std::uint32_t>("header") != GGML_FILE_MAGIC)
        rejectGgmlModelFile(u"bad magic"_s);
    const auto typeLength = reader.value<std::int32_t>("header");
    // The lower bound matters for the cast below: a length of -1 would turn into an enormous
    // unsigned skip.
    if (!within(typeLength, 0, 1024))
        rejectGgmlModelFile(u"bad model type"_s);
    reader.skip(static_cast<std::uint64_t>(typeLength), u"header"_s);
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
        // The read stands left of && so that it runs even after a mismatch. Once false, sane stays
        // false, and the rejection waits until the last size has been read.
        for (const std::int32_t expected : layer)
            sane = reader.value<std::int32_t>("header") == expected && sane;
    }
    for (const std::int32_t expected : {128, 128, 128, 1})
        sane = reader.value<std::int32_t>("header") == expected && sane;
    if (!sane)
        rejectGgmlModelFile(u"not a Silero v5 model"_s);

    GgmlExpectedTensors tensors;
    // 258 is 2 × 129: a real and an imaginary part for each of the 129 channels that enter the
    // first encoder layer.
    tensors.add("_model.stft.forward_basis_buffer", GGML_TYPE_F16, 256, 1, 258);
    for (int i = 0; i < 4; ++i) {
        const std::string prefix = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
        // A kEncoder row holds input channels, output channels and kernel width, while the tensor
        // wants width first: layer 1, {128, 64, 3}, becomes 3 by 128 by 64.
        tensors.add(prefix + "weight", GGML_TYPE_F16, kEncoder[i][2], kEncoder[i][0], kEncoder[i][1]);
        tensors.add(prefix + "bias", GGML_TYPE_F32, kEncoder[i][1]);
    }
    // 512 is 4 × 128, the LSTM's three gates and its cell candidate stacked in one tensor.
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
    // Both handlers let construction finish, so after a rejection the destructor still runs and
    // closes a descriptor that was already open.
    try {
        openGgmlModelFile(path, m_fd, m_size);
        GgmlModelFileReader reader(m_fd, m_size);
        if (kind == Kind::speech)
            checkSpeechModel(reader);
        else
            checkVoiceActivityModel(reader);
    } catch (const GgmlModelFileRejected& rejected) {
        m_problem = rejected.why;
    } catch (const std::bad_alloc&) {
        m_problem = u"out of memory"_s;
    }
}

// Whoever uses descriptor() must be done with it before this object goes away.
VirevidModelFileCheck::~VirevidModelFileCheck() {
    if (m_fd >= 0)
        ::close(m_fd);
}
