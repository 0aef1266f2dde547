/*
 * Walks a model file from its magic number to its last tensor record, so that a file whose parts
 * disagree is turned away before the library reads it. The order follows the file's layout, and
 * each section is measured against header fields that have already passed their range checks. From
 * the same fields it builds the list of tensors the file has to contain, which the records are
 * then compared with. A mismatch leaves the nested functions as a GgmlModelFileRejected, which the
 * constructor stores as a problem text. The descriptor stays open for as long as the check object
 * lives.
 */
#include "runtimes/parakeet/ParakeetModelFileCheck.h"

#include "runtimes/ggml/GgmlModelFileReader.h"

#include "ggml.h"

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kParakeetHeaderFields = 15;
// The graph's three stride-2 convolutions subsample by exactly this.
constexpr int kParakeetSubsampling = 8;
// A whisper speech model's filters cover the 201 bins of a 400-point FFT.
constexpr std::int32_t kWhisperFilterBins = 201;

bool parakeetFieldInRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

// The rejection is thrown, so the first implausible field ends the check and later code may rely
// on the fields before it.
void requireHyperParameter(bool plausible, const char* name) {
    if (!plausible)
        rejectGgmlModelFile(u"implausible hyper-parameter: %1"_s.arg(QLatin1StringView(name)));
}

// The Virevid library's files share the magic; their first fields tell them
// apart: a speech model's vocabulary size and its mel filters right after
// eleven fields, a voice-activity model's type name.
void rejectVirevidModelFile(const std::array<std::int32_t, kParakeetHeaderFields>& fields) {
    // A Parakeet header that would pass cannot match: its fields[12] is the number of prediction
    // layers, at most 2, never 201.
    const bool speech = parakeetFieldInRange(fields[0], 51864, 51866) && fields[11] == fields[9] && fields[12] == kWhisperFilterBins;
    char name[6];
    // The six bytes span fields[1] and the first half of fields[2]. They carry no terminating
    // zero, hence memcmp over the exact size. Read as a Parakeet audio context, the letters would
    // be far above the limit of 20000, so this test does not catch a valid file either.
    std::memcpy(name, &fields[1], sizeof name);
    const bool voiceActivity = parakeetFieldInRange(fields[0], 6, 64) && std::memcmp(name, "silero", sizeof name) == 0;
    if (speech || voiceActivity)
        rejectGgmlModelFile(u"a Virevid model file, not a Parakeet model file"_s);
}

// Fills `header` before it judges it, so that a rejected file shows what it declared.
void readParakeetHeader(GgmlModelFileReader& reader, ParakeetModelFileHeader& header, std::int32_t& storedFtype,
                std::int32_t& durationCount) {
    std::array<std::int32_t, kParakeetHeaderFields> fields{};
    for (std::int32_t& field : fields)
        field = reader.value<std::int32_t>("header");
    // Comes before the range checks so that such a file is named for what it is, not reported as
    // an implausible hyper-parameter.
    rejectVirevidModelFile(fields);

    header.vocabularySize = fields[0];
    header.audioContext = fields[1];
    header.audioState = fields[2];
    header.audioHeads = fields[3];
    header.audioLayers = fields[4];
    header.mels = fields[5];
    storedFtype = fields[6];
    // ggml packs the quantisation version above the type, with a factor of 1000: a stored 2007 is
    // version 2 and ftype 7. The packed value is kept in `storedFtype` for the sign check and the
    // weight type.
    header.ftype = storedFtype % GGML_QNT_VERSION_FACTOR;
    header.fft = fields[7];
    header.subsamplingFactor = fields[8];
    header.subsamplingChannels = fields[9];
    header.convKernel = fields[10];
    header.predictionDim = fields[11];
    header.predictionLayers = fields[12];
    // Kept out of the header struct; it sets how many durations are read and how wide the joint
    // network's output is.
    durationCount = fields[13];
    header.maxTokensPerStep = fields[14];

    // Every bound keeps the loader's and the graphs' sizes and products
    // inside their int32 arithmetic.
    requireHyperParameter(parakeetFieldInRange(header.vocabularySize, 1, 65536), "vocabulary size");
    requireHyperParameter(parakeetFieldInRange(header.audioContext, 1, 20000), "audio context");
    requireHyperParameter(parakeetFieldInRange(header.audioState, 1, 8192), "audio state");
    // The range is tested first, so the remainder never divides by zero. Whole division matters
    // for the attention bias shapes: 1024 over 8 heads gives 128 each, while 7 heads would be
    // refused.
    requireHyperParameter(parakeetFieldInRange(header.audioHeads, 1, header.audioState) &&
                              header.audioState % header.audioHeads == 0,
                          "audio heads");
    requireHyperParameter(parakeetFieldInRange(header.audioLayers, 1, 128), "audio layers");
    requireHyperParameter(header.subsamplingFactor == kParakeetSubsampling, "subsampling factor");
    // The convolutions shrink the mel axis by 8, and the pre-encoder's input width is computed
    // with that division: 128 mels leave 16 rows, whereas 100 would leave a remainder and are
    // refused.
    requireHyperParameter(parakeetFieldInRange(header.mels, 1, 512) && header.mels % kParakeetSubsampling == 0, "mels");
    requireHyperParameter(storedFtype >= 0, "ftype");
    // The mel computation splits the FFT in halves down to odd lengths.
    requireHyperParameter(parakeetFieldInRange(header.fft, 2, 8192) && (header.fft & (header.fft - 1)) == 0, "fft");
    requireHyperParameter(parakeetFieldInRange(header.subsamplingChannels, 1, 4096), "subsampling channels");
    // Padded by half its width on each side.
    requireHyperParameter(parakeetFieldInRange(header.convKernel, 1, 63) && header.convKernel % 2 == 1, "conv kernel");
    requireHyperParameter(parakeetFieldInRange(header.predictionDim, 1, 8192), "prediction dim");
    // The engine keeps decoder states of one or two recurrent layers.
    requireHyperParameter(parakeetFieldInRange(header.predictionLayers, 1, 2), "prediction layers");
    requireHyperParameter(parakeetFieldInRange(durationCount, 1, 64), "durations");
    requireHyperParameter(parakeetFieldInRange(header.maxTokensPerStep, 1, 1000), "max tokens per step");
}

// Each read moves the reader on, so the sections must be taken in exactly this order. `header` is
// filled along the way and keeps what was read when a later section is rejected.
void checkParakeetModel(GgmlModelFileReader& reader, ParakeetModelFileHeader& header) {
    if (reader.size() == 0)
        rejectGgmlModelFile(u"empty file"_s, true);
    // The size is compared first so that a file of one to three bytes is refused as a foreign file
    // instead of being read past its end.
    if (reader.size() < sizeof(std::uint32_t) || reader.value<std::uint32_t>("magic") != GGML_FILE_MAGIC)
        rejectGgmlModelFile(u"not a Parakeet model file"_s);
    std::int32_t storedFtype = 0;
    std::int32_t durationCount = 0;
    readParakeetHeader(reader, header, storedFtype, durationCount);
    const std::int32_t wtype = ggmlWeightTypeOf(storedFtype);

    const auto filterMels = reader.value<std::int32_t>("mel filters");
    const auto filterBins = reader.value<std::int32_t>("mel filters");
    // A real FFT of n points has n / 2 + 1 distinct bins, so 512 points need 257.
    if (filterMels != header.mels || filterBins != header.fft / 2 + 1)
        rejectGgmlModelFile(u"mel filters do not match the model"_s);
    // Both counts equal checked header values by now, so they are positive and bounded; 128 mels
    // by 257 bins skip 131,584 bytes.
    reader.skip(static_cast<std::uint64_t>(filterMels) * static_cast<std::uint64_t>(filterBins) * sizeof(float),
                u"mel filters"_s);

    // Centred in the FFT's frame; none means a Hann window of the FFT's size.
    const auto window = reader.value<std::int32_t>("analysis window");
    // Refusing negative values here also keeps the cast below from turning one into a huge skip. A
    // window of 400 in an FFT of 512 passes and skips 1,600 bytes.
    if (!parakeetFieldInRange(window, 0, header.fft))
        rejectGgmlModelFile(u"analysis window does not fit the FFT"_s);
    reader.skip(static_cast<std::uint64_t>(window) * sizeof(float), u"analysis window"_s);

    // The decoder adds them to an int frame index.
    for (std::int32_t i = 0; i < durationCount; ++i) {
        // Read as unsigned, so one comparison covers both ends: a stored -1 becomes 4,294,967,295
        // and fails.
        const auto duration = reader.value<std::uint32_t>("durations");
        if (duration > 1000)
            rejectGgmlModelFile(u"implausible duration"_s);
        header.durations.push_back(static_cast<int>(duration));
    }

    // The blank token takes the id after the stored pieces, and the joint
    // network's outputs are sized by the header's count: the two must agree.
    const auto pieces = reader.value<std::int32_t>("vocabulary");
    if (pieces != header.vocabularySize)
        rejectGgmlModelFile(u"vocabulary does not match the model"_s);
    // Each piece is a 32-bit length followed by that many bytes. Only the lengths are read here;
    // the text itself is passed over.
    for (std::int32_t i = 0; i < pieces; ++i)
        reader.skip(reader.value<std::uint32_t>("vocabulary"), u"vocabulary"_s);

    // The adds below only collect names, types and shapes; the comparison with the file happens in
    // readRecords. Shapes are in ggml's order, with the innermost dimension first, so a matrix
    // reads as input width, then output width.
    GgmlExpectedTensors tensors(GgmlExpectedTensors::StoredType::exact);
    const std::int64_t state = header.audioState;
    const std::int64_t channels = header.subsamplingChannels;
    const std::int64_t pred = header.predictionDim;
    // The input is the remaining mel rows times the channels: 128 mels and 256 channels give 16 *
    // 256 = 4096.
    tensors.add("encoder.pre_encode.out.weight", wtype, (header.mels / header.subsamplingFactor) * channels, state);
    tensors.add("encoder.pre_encode.out.bias", GGML_TYPE_F32, state);
    for (const char* conv : {"0", "2", "3", "5", "6"}) {
        const std::string prefix = std::string("encoder.pre_encode.conv.") + conv;
        // Convolutions 3 and 6 are 1x1 and mix all channels; 0, 2 and 5 are 3x3 filters that each
        // see a single input channel. Looking at the first character is enough because the names
        // are single digits.
        if (conv[0] == '3' || conv[0] == '6')
            tensors.add(prefix + ".weight", GGML_TYPE_F32, 1, 1, channels, channels);
        else
            tensors.add(prefix + ".weight", GGML_TYPE_F32, 3, 3, 1, channels);
        tensors.add(prefix + ".bias", GGML_TYPE_F32, 1, 1, channels, 1);
    }
    for (int i = 0; i < header.audioLayers; ++i) {
        const std::string p = "encoder.layers." + std::to_string(i) + ".";
        for (const char* norm : {"norm_feed_forward1", "norm_conv", "norm_self_att", "norm_feed_forward2", "norm_out"}) {
            tensors.add(p + norm + ".weight", GGML_TYPE_F32, state);
            tensors.add(p + norm + ".bias", GGML_TYPE_F32, state);
        }
        for (const char* feedForward : {"feed_forward1", "feed_forward2"}) {
            tensors.add(p + feedForward + ".linear1.weight", wtype, state, 4 * state);
            tensors.add(p + feedForward + ".linear2.weight", wtype, 4 * state, state);
        }
        // The output is twice the state width because the gated linear unit that follows in a
        // Conformer block uses one half to gate the other, which brings it back to `state` for the
        // depthwise convolution.
        tensors.add(p + "conv.pointwise_conv1.weight", wtype, state, 2 * state);
        tensors.add(p + "conv.depthwise_conv.weight", GGML_TYPE_F32, header.convKernel, state);
        for (const char* batchNorm : {"weight", "bias", "running_mean", "running_var"})
            tensors.add(p + "conv.batch_norm." + batchNorm, GGML_TYPE_F32, state);
        tensors.add(p + "conv.batch_norm.num_batches_tracked", GGML_TYPE_I32, 1);
        tensors.add(p + "conv.pointwise_conv2.weight", wtype, state, state);
        tensors.add(p + "self_attn.pos_bias_u", GGML_TYPE_F32, state / header.audioHeads, header.audioHeads);
        tensors.add(p + "self_attn.pos_bias_v", GGML_TYPE_F32, state / header.audioHeads, header.audioHeads);
        for (const char* projection : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"})
            tensors.add(p + "self_attn." + projection + ".weight", wtype, state, state);
    }
    // Where a quantised type's blocks do not divide the prediction width, the
    // loader keeps the prediction and joint matrices in f32.
    const std::int64_t block = ggml_blck_size(static_cast<ggml_type>(wtype));
    // With q8_0's blocks of 32, a width of 640 keeps the file's type, while 650 leaves 10 over and
    // expects f32. Types with a block size of 1, such as f16, are never replaced.
    const std::int32_t predType = block > 1 && pred % block != 0 ? GGML_TYPE_F32 : wtype;
    // One output for each piece, one for the blank token and one for each duration: 8192 pieces
    // and 5 durations make 8198.
    const std::int64_t jointOut = header.vocabularySize + durationCount + 1;
    // The extra row is the blank token's embedding, at the id after the last piece.
    tensors.add("decoder.prediction.embed.weight", predType, pred, header.vocabularySize + 1);
    for (int i = 0; i < header.predictionLayers; ++i) {
        const std::string layer = std::to_string(i);
        // The factor 4 holds an LSTM's input, forget, cell and output parts in one matrix; the
        // bias below is stacked the same way.
        tensors.add("decoder.prediction.dec_rnn.lstm.weight_ih_l" + layer, predType, pred, 4 * pred);
        tensors.add("decoder.prediction.dec_rnn.lstm.weight_hh_l" + layer, predType, pred, 4 * pred);
        tensors.add("decoder.prediction.dec_rnn.lstm.bias_h_l" + layer, GGML_TYPE_F32, 4 * pred);
    }
    tensors.add("joint.pred.weight", predType, pred, pred);
    tensors.add("joint.pred.bias", GGML_TYPE_F32, pred);
    // Keeps the file's weight type even when `predType` falls back to f32, because its rows are
    // `state` wide, not `pred`.
    tensors.add("joint.enc.weight", wtype, state, pred);
    tensors.add("joint.enc.bias", GGML_TYPE_F32, pred);
    tensors.add("joint.joint_net.2.weight", predType, pred, jointOut);
    tensors.add("joint.joint_net.2.bias", GGML_TYPE_F32, jointOut);
    tensors.readRecords(reader);
}

} // namespace

// A rejected file or a failed allocation does not leave the constructor as an exception: it
// becomes the problem text, and the header keeps the fields read so far. The object is therefore
// complete in these cases too, and its destructor closes the descriptor.
ParakeetModelFileCheck::ParakeetModelFileCheck(const char* path) {
    try {
        openGgmlModelFile(path, m_fd, m_size);
        GgmlModelFileReader reader(m_fd, m_size);
        checkParakeetModel(reader, m_header);
    } catch (const GgmlModelFileRejected& rejected) {
        m_problem = rejected.why;
        m_truncated = rejected.truncated;
    } catch (const std::bad_alloc&) {
        m_problem = u"out of memory"_s;
    }
}

ParakeetModelFileCheck::~ParakeetModelFileCheck() {
    // A negative descriptor means no file was opened. Users of the descriptor only borrow it and
    // must be done before this object goes.
    if (m_fd >= 0)
        ::close(m_fd);
}
