/*
 * Turns a shape into a model file in one forward pass: header integers, mel filters, window,
 * durations, vocabulary, then the tensors of the encoder, the prediction network and the joint
 * network. The shape is checked before the writer exists, so the head and mel divisions that
 * follow are exact and no output is begun for a refused shape. One writer carries the file offset
 * and the layout through the whole pass. Header and tensor sizes come from the same fields, so a
 * change to one has to be carried into the other.
 */
#include "parakeet-model-gen/ParakeetModelFiles.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

constexpr std::int32_t kF32 = GgmlModelWriter::kTypeF32;
// How the quantiser marks its files' ftype: its format version times this
// factor, plus the type.
constexpr std::int32_t kQuantisedVersion = 2 * 1000;
constexpr int kFtypeQ8_0 = 7;

const std::string kWordStart = "\xE2\x96\x81"; // U+2581, SentencePiece's word-start mark

void requireParakeetShape(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(std::string("the Parakeet model shape cannot be written: ") + what);
}

// Letter sequences a, b, ..., z, aa, ab, ...
std::string lettersFor(std::size_t index) {
    std::string piece;
    // Counting from 1 gives a numbering without a zero digit, which keeps a and aa apart. Index 26
    // becomes 27, then 26 after the decrement: remainder 0 adds an a, the quotient 1 goes round
    // once more and puts another a in front, giving aa.
    ++index;
    while (index > 0) {
        --index;
        piece.insert(piece.begin(), static_cast<char>('a' + index % 26));
        index /= 26;
    }
    return piece;
}

} // namespace

ParakeetModelShape ParakeetModelShape::tdt06bV3() {
    // Fields not set here keep their defaults, among them ftype 1, so the matrices are f16 unless
    // the caller changes it.
    ParakeetModelShape shape;
    shape.n_vocab = 8192;
    shape.n_audio_ctx = 5000;
    shape.n_audio_state = 1024;
    shape.n_audio_head = 8;
    shape.n_audio_layer = 24;
    shape.n_mels = 128;
    shape.n_fft = 512;
    shape.subsampling_factor = 8;
    shape.n_subsampling_channels = 256;
    shape.n_conv_kernel = 9;
    shape.n_pred_dim = 640;
    shape.n_pred_layers = 2;
    shape.tdt_durations = {0, 1, 2, 3, 4};
    shape.n_max_tokens = 10;
    shape.n_window = 400;
    return shape;
}

std::vector<std::string> parakeetGeneratedVocabulary(int size) {
    static constexpr std::array<const char*, 11> kPunctuation{".", ",", "?", "!", "'", "-", ":", ";", "(", ")", "\""};
    std::vector<std::string> pieces{"<unk>"};
    const std::size_t wanted = static_cast<std::size_t>(std::max(size, 0));
    // Half of what <unk> and the punctuation leave over goes to word starts. The min keeps the
    // unsigned subtraction from wrapping when fewer than 12 pieces are wanted. For 64: (64 - 12) /
    // 2 = 26 word starts, then 26 continuations and 11 punctuation marks, which with <unk> make
    // 64.
    const std::size_t words = (wanted - std::min(wanted, kPunctuation.size() + 1)) / 2;
    for (std::size_t i = 0; i < words && pieces.size() < wanted; ++i)
        pieces.push_back(kWordStart + lettersFor(i));
    for (std::size_t i = 0; pieces.size() + kPunctuation.size() < wanted; ++i)
        pieces.push_back(lettersFor(i));
    for (std::size_t i = 0; pieces.size() < wanted; ++i)
        pieces.push_back(kPunctuation[i % kPunctuation.size()]);
    // Matters for a size of 0 or less, where even <unk> is dropped; otherwise the list already has
    // the wanted length.
    pieces.resize(wanted);
    return pieces;
}

ParakeetModelFileLayout writeParakeetModel(const std::filesystem::path& path, const ParakeetModelShape& shape,
                                           std::uint64_t seed) {
    const int state = shape.n_audio_state;
    const int pred = shape.n_pred_dim;
    requireParakeetShape(shape.n_vocab >= 2, "the vocabulary has at least two pieces");
    // The test for more than 0 comes first, as a remainder by 0 is undefined.
    requireParakeetShape(shape.n_audio_head > 0 && state % shape.n_audio_head == 0, "the heads divide the state");
    requireParakeetShape(shape.n_audio_layer > 0 && shape.n_pred_layers > 0, "there is at least one layer");
    requireParakeetShape(shape.subsampling_factor > 0 && shape.n_mels % shape.subsampling_factor == 0,
                         "the subsampling divides the mel bands");
    requireParakeetShape(shape.n_window > 0 && shape.n_window <= shape.n_fft, "the window fits the FFT");
    requireParakeetShape(!shape.tdt_durations.empty(), "there is at least one duration");
    requireParakeetShape(shape.ftype == 0 || shape.ftype == 1 || shape.ftype == kFtypeQ8_0,
                         "the weights are f32, f16 or q8_0");

    const std::int32_t wtype = shape.ftype == 0   ? GgmlModelWriter::kTypeF32
                               : shape.ftype == 1 ? GgmlModelWriter::kTypeF16
                                                  : GgmlModelWriter::kTypeQ8_0;
    const int channels = shape.n_subsampling_channels;
    // The mel bands left after subsampling, flattened over the channels: 16 / 8 * 16 = 32 for the
    // tiny shape, 128 / 8 * 256 = 4096 for the large one.
    const int preEncodeFeatures = (shape.n_mels / shape.subsampling_factor) * channels;
    const int durations = static_cast<int>(shape.tdt_durations.size());
    // One output for each piece, one for each duration and one for the transducer's blank: 64 + 5
    // + 1 = 70 for the tiny shape.
    const int jointOut = shape.n_vocab + durations + 1;

    GgmlModelWriter out(path, seed);
    out.u32(GgmlModelWriter::kFileMagic);
    // 7 is stored as 2007, while 0 and 1 are stored as they are.
    const int storedFtype = shape.ftype == kFtypeQ8_0 ? kQuantisedVersion + kFtypeQ8_0 : shape.ftype;
    // The values carry no names in the file; their order alone tells the loader which is which.
    for (const int value : {shape.n_vocab, shape.n_audio_ctx, state, shape.n_audio_head, shape.n_audio_layer,
                            shape.n_mels, storedFtype, shape.n_fft, shape.subsampling_factor, channels,
                            shape.n_conv_kernel, pred, shape.n_pred_layers, durations, shape.n_max_tokens})
        out.i32(value);
    out.layout.headerEnd = out.offset();

    // Mel filters over the FFT's bins, the analysis window, the durations.
    const int bins = shape.n_fft / 2 + 1;
    out.i32(shape.n_mels);
    out.i32(bins);
    for (int i = 0; i < shape.n_mels * bins; ++i)
        out.f32(0.01f + 0.01f * out.symmetric());
    out.i32(shape.n_window);
    for (int i = 0; i < shape.n_window; ++i)
        out.f32(0.5f + 0.5f * out.symmetric());
    // No count goes first, unlike for the filters, the window and the vocabulary: the header
    // already holds it.
    for (const std::uint32_t duration : shape.tdt_durations)
        out.u32(duration);

    const std::vector<std::string> pieces = parakeetGeneratedVocabulary(shape.n_vocab);
    out.i32(static_cast<std::int32_t>(pieces.size()));
    for (const std::string& piece : pieces)
        out.text(piece);
    out.layout.tensorsBegin = out.offset();

    const auto uniform = [](float scale) { return GgmlFill::uniform(scale); };
    const auto scaledFor = GgmlFill::scaledFor;
    const auto near = GgmlFill::near;
    // Dimensions are in ggml's order, row length first, so a matrix reads {inputs, outputs} and
    // scaledFor gets the inputs.
    out.tensor("encoder.pre_encode.out.weight", wtype, {preEncodeFeatures, state}, scaledFor(preEncodeFeatures));
    out.tensor("encoder.pre_encode.out.bias", kF32, {state}, uniform(0.02f));
    for (const char* conv : {"0", "2", "3", "5", "6"}) {
        const std::string prefix = std::string("encoder.pre_encode.conv.") + conv;
        // 0, 2 and 5 are depthwise 3x3 (the first over the one mel plane),
        // 3 and 6 pointwise across the channels.
        const bool pointwise = conv[0] == '3' || conv[0] == '6';
        out.tensor(prefix + ".weight", kF32, pointwise ? std::vector<std::int32_t>{1, 1, channels, channels}
                                                       : std::vector<std::int32_t>{3, 3, 1, channels},
                   pointwise ? scaledFor(channels) : uniform(0.3f));
        // The ones let the bias broadcast over both image axes, one value to a channel.
        out.tensor(prefix + ".bias", kF32, {1, 1, channels, 1}, uniform(0.02f));
    }
    for (int i = 0; i < shape.n_audio_layer; ++i) {
        const std::string p = "encoder.layers." + std::to_string(i) + ".";
        out.tensor(p + "norm_feed_forward1.weight", kF32, {state}, near(1.0f));
        out.tensor(p + "norm_feed_forward1.bias", kF32, {state}, uniform(0.02f));
        out.tensor(p + "feed_forward1.linear1.weight", wtype, {state, 4 * state}, scaledFor(state));
        out.tensor(p + "feed_forward1.linear2.weight", wtype, {4 * state, state}, scaledFor(4 * state));
        out.tensor(p + "norm_conv.weight", kF32, {state}, near(1.0f));
        out.tensor(p + "norm_conv.bias", kF32, {state}, uniform(0.02f));
        // Twice the width goes out because the Conformer's gated linear unit halves it again;
        // pointwise_conv2 therefore takes state inputs.
        out.tensor(p + "conv.pointwise_conv1.weight", wtype, {state, 2 * state}, scaledFor(state));
        // One kernel for each channel, so the fan-in is the kernel length alone.
        out.tensor(p + "conv.depthwise_conv.weight", kF32, {shape.n_conv_kernel, state},
                   scaledFor(shape.n_conv_kernel));
        out.tensor(p + "conv.batch_norm.weight", kF32, {state}, near(1.0f));
        out.tensor(p + "conv.batch_norm.bias", kF32, {state}, uniform(0.02f));
        out.tensor(p + "conv.batch_norm.running_mean", kF32, {state}, uniform(0.02f));
        out.tensor(p + "conv.batch_norm.running_var", kF32, {state}, near(1.0f));
        out.tensor(p + "conv.batch_norm.num_batches_tracked", GgmlModelWriter::kTypeI32, {1}, {});
        out.tensor(p + "conv.pointwise_conv2.weight", wtype, {state, state}, scaledFor(state));
        out.tensor(p + "norm_self_att.weight", kF32, {state}, near(1.0f));
        out.tensor(p + "norm_self_att.bias", kF32, {state}, uniform(0.02f));
        const int headWidth = state / shape.n_audio_head;
        out.tensor(p + "self_attn.pos_bias_u", kF32, {headWidth, shape.n_audio_head}, uniform(0.02f));
        out.tensor(p + "self_attn.pos_bias_v", kF32, {headWidth, shape.n_audio_head}, uniform(0.02f));
        for (const char* projection : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"})
            out.tensor(p + "self_attn." + projection + ".weight", wtype, {state, state}, scaledFor(state));
        out.tensor(p + "norm_feed_forward2.weight", kF32, {state}, near(1.0f));
        out.tensor(p + "norm_feed_forward2.bias", kF32, {state}, uniform(0.02f));
        out.tensor(p + "feed_forward2.linear1.weight", wtype, {state, 4 * state}, scaledFor(state));
        out.tensor(p + "feed_forward2.linear2.weight", wtype, {4 * state, state}, scaledFor(4 * state));
        out.tensor(p + "norm_out.weight", kF32, {state}, near(1.0f));
        out.tensor(p + "norm_out.bias", kF32, {state}, uniform(0.02f));
    }

    // The prediction and joint networks keep f32 where a quantised type's
    // blocks do not divide their width, as the loader expects.
    const std::int32_t predType =
        wtype == GgmlModelWriter::kTypeQ8_0 && pred % 32 != 0 ? GgmlModelWriter::kTypeF32 : wtype;
    // With q8_0 a width of 640 stays quantised, while 48 leaves a remainder of 16 and falls back
    // to f32. The extra row belongs to the blank, which the vocabulary does not list.
    out.tensor("decoder.prediction.embed.weight", predType, {pred, shape.n_vocab + 1}, uniform(0.5f));
    for (int i = 0; i < shape.n_pred_layers; ++i) {
        const std::string layer = std::to_string(i);
        // The four LSTM gates are stacked in one matrix, hence 4 * pred rows.
        out.tensor("decoder.prediction.dec_rnn.lstm.weight_ih_l" + layer, predType, {pred, 4 * pred}, scaledFor(pred));
        out.tensor("decoder.prediction.dec_rnn.lstm.weight_hh_l" + layer, predType, {pred, 4 * pred}, scaledFor(pred));
        out.tensor("decoder.prediction.dec_rnn.lstm.bias_h_l" + layer, kF32, {4 * pred}, uniform(0.02f));
    }
    out.tensor("joint.pred.weight", predType, {pred, pred}, scaledFor(pred));
    out.tensor("joint.pred.bias", kF32, {pred}, uniform(0.02f));
    // Rows here are state wide, not pred wide, so the fallback in predType does not apply. The
    // output is pred wide to match joint.pred.
    out.tensor("joint.enc.weight", wtype, {state, pred}, scaledFor(state));
    out.tensor("joint.enc.bias", kF32, {pred}, uniform(0.02f));
    out.tensor("joint.joint_net.2.weight", predType, {pred, jointOut}, scaledFor(pred));
    out.tensor("joint.joint_net.2.bias", kF32, {jointOut}, uniform(0.02f));
    return out.finish(path);
}
