/*
 * Runs the speaker model over windows of mel frames and returns rows of speaker probabilities.
 * Audio comes in as a stream (appendAudio, processAvailable, then finish), as a whole recording
 * (processSamples) or as a ready window (processChunk). All of them end in runAndUpdate, which
 * runs the monolithic or the split graph on the window and m_state, then lets m_updater advance
 * m_state with the result. Windows must therefore come in time order, and reset must separate two
 * recordings. The input arrays in m_models are refilled by each run, so runs on one instance must
 * not overlap.
 */
#include "speakers/engine/Nemotron3Diarizer.h"

#include "core/Log.h"
#include "speakers/engine/N3MelSpectrogram.h"
#include "speakers/engine/Nemotron3Blas.h"
#include "speakers/engine/Nemotron3Error.h"
#include "speakers/engine/Nemotron3FeatureLoader.h"
#include "speakers/engine/Nemotron3Sizes.h"
#include "speakers/engine/Nemotron3StreamingFrontend.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

using DiarizerClock = std::chrono::steady_clock;

// Seconds since `start`; moves `start` to now, as each timing of a run
// starts where the one before ended.
double diarizerLap(DiarizerClock::time_point& start) {
    const auto now = DiarizerClock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
}

// 50 mel frames at 8 per encoder frame give (50 + 7) / 8 = 7; zero or less gives 0.
qint64 diarizerCeilDiv(qint64 value, qint64 divisor) {
    return value <= 0 ? 0 : (value + divisor - 1) / divisor;
}

// A window's offsets in encoder frames: the left context rounded to the
// nearest frame, the look-ahead rounded up.
struct DiarizerContext {
    qint64 lc = 0;
    qint64 rc = 0;
};

// With 8 mel frames per encoder frame, a left offset of 3 gives 0 and one of 4 gives 1, while a
// right offset of 25 gives 4.
DiarizerContext diarizerContextOf(const Nemotron3Config& config, qint64 leftOffset, qint64 rightOffset) {
    const qint64 s = config.subsamplingFactor;
    return DiarizerContext{(leftOffset + s / 2) / s, (rightOffset + s - 1) / s};
}

// Whether any mask flag in frames [from, to) is set; flags past the mask's
// end count as unset.
bool diarizerAnySpeech(const std::vector<bool>& mask, qint64 from, qint64 to) {
    const qint64 end = std::min(to, qint64(mask.size()));
    for (qint64 t = from; t < end; ++t)
        if (mask[std::size_t(t)])
            return true;
    return false;
}

// The rows of a float32 input array whose dimensions before the last two
// are 1, the layout every input here has: `rowCount` rows of `width`
// elements, `rowStride` apart.
struct DiarizerRows {
    float* data = nullptr;
    qint64 rowCount = 0;
    qint64 width = 0;
    qint64 rowStride = 0;
};

// Requires a last stride of 1, so that a row can be copied with one memcpy. Rows may still lie
// further apart than their width, which is why callers step by rowStride. A one-dimensional array
// counts as a single row.
DiarizerRows diarizerRowsOf(SpeakerMultiArray& array) {
    const std::vector<qint64>& shape = array.shape();
    const std::vector<qint64>& strides = array.strides();
    if (array.elementType() != SpeakerArrayElementType::float32 || shape.empty() || strides.back() != 1)
        throw Nemotron3Error::invalidState(u"an input array is not a float32 array of rows"_s);
    for (std::size_t i = 0; i + 2 < shape.size(); ++i)
        if (shape[i] != 1)
            throw Nemotron3Error::invalidState(u"an input array is not a float32 array of rows"_s);
    DiarizerRows rows;
    rows.data = static_cast<float*>(array.data());
    rows.width = shape.back();
    rows.rowCount = shape.size() >= 2 ? shape[shape.size() - 2] : 1;
    rows.rowStride = shape.size() >= 2 ? strides[shape.size() - 2] : rows.width;
    return rows;
}

// Fills the array row after row from `source`, zero-filling what the source
// does not cover, padding included.
void diarizerFill(SpeakerMultiArray& array, std::span<const float> source) {
    const DiarizerRows rows = diarizerRowsOf(array);
    // The arrays are reused between runs, so what the previous window left must go before a
    // shorter source is copied in. Values beyond the array's rows are ignored.
    std::memset(array.data(), 0, std::size_t(array.storageBytes()));
    for (qint64 row = 0; row < rows.rowCount; ++row) {
        const qint64 from = row * rows.width;
        if (from >= qint64(source.size()))
            break;
        const qint64 n = std::min(rows.width, qint64(source.size()) - from);
        std::memcpy(rows.data + row * rows.rowStride, source.data() + from, std::size_t(n) * sizeof(float));
    }
}

void diarizerSetLength(SpeakerMultiArray& array, qint64 value) {
    array.setValue(0, double(value));
}

} // namespace

// The later initialisers read m_config and m_models, not the moved-from parameters. Members are
// initialised in declaration order, so the class has to declare these two first.
Nemotron3Diarizer::Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models)
    : m_config(std::move(config)), m_models(std::move(models)), m_updater(m_config, m_models.silenceEmbedding),
      m_state(Nemotron3StreamingState::empty(m_config)),
      m_frontend(std::make_unique<Nemotron3StreamingFrontend>(m_config)) {}

Nemotron3Diarizer::~Nemotron3Diarizer() = default;

// Clears what depends on the audio heard so far: the model's state, the front end and the two
// stream counters. The loaded models and the last profile stay.
void Nemotron3Diarizer::reset() {
    m_state = Nemotron3StreamingState::empty(m_config);
    m_frontend->reset();
    m_streamFinished = false;
    m_streamedFrameCount = 0;
}

void Nemotron3Diarizer::appendAudio(std::span<const float> samples) {
    if (m_streamFinished)
        throw Nemotron3Error::invalidState(u"audio appended after the stream was finished"_s);
    m_frontend->appendAudio(samples);
}

// Runs the windows the front end can give now, in order, since each run changes the state the next
// one reads. The result is empty when no window is ready.
std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::processAvailable(bool final) {
    std::vector<Nemotron3ChunkResult> results;
    while (std::optional<Nemotron3ChunkWindow> window = m_frontend->nextChunk(final)) {
        Nemotron3ChunkResult result =
            runAndUpdate(window->chunk, window->chunkLength, window->leftOffset, window->rightOffset);
        // The rows past the stream's last mel frame belong to the zero
        // padding after its last sample.
        if (final) {
            // With one row per mel frame, 1000 computed frames of which 960 were already returned
            // leave 40, so a last window of 72 rows is cut to 40. A window wholly in the padding
            // stays in the list with no rows.
            const qint64 remaining = std::max<qint64>(m_frontend->melFramesComputed() - m_streamedFrameCount, 0);
            if (remaining < result.frameCount) {
                result.frameCount = remaining;
                result.probabilities.resize(std::size_t(remaining * result.numSpeakers));
            }
        }
        // Counts rows after the cut and in non-final calls too, as the final call needs the total
        // of the whole stream.
        m_streamedFrameCount += result.frameCount;
        results.push_back(std::move(result));
    }
    return results;
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::finish() {
    if (m_streamFinished)
        return {};
    // Set before the last windows run, so if one of them throws, a second finish returns nothing
    // instead of running the model on a half-advanced state.
    m_streamFinished = true;
    return processAvailable(true);
}

// Goes past the front end and the row count of the stream, so nothing is trimmed, but it advances
// m_state as a streamed window does.
Nemotron3ChunkResult Nemotron3Diarizer::processChunk(std::span<const float> chunk, qint64 chunkLength,
                                                     qint64 leftOffset, qint64 rightOffset) {
    return runAndUpdate(chunk, chunkLength, leftOffset, rightOffset);
}

Nemotron3ChunkResult Nemotron3Diarizer::runAndUpdate(std::span<const float> chunk, qint64 chunkLength,
                                                     qint64 leftOffset, qint64 rightOffset,
                                                     PipelineProfile* profile) {
    auto clock = DiarizerClock::now();
    // The model reads m_state as the previous window left it, and the updater changes it only
    // afterwards. A prediction that throws therefore leaves the state as it was.
    const Nemotron3Models::Output output = m_config.splitGraph ? runSplit(chunk, chunkLength, m_state)
                                                               : runMonolithic(chunk, chunkLength, m_state);
    // Taken even without a profile; it also restarts the clock, so that the time read further down
    // covers the state update alone.
    const double inferenceSeconds = diarizerLap(clock);
    const DiarizerContext context = diarizerContextOf(m_config, leftOffset, rightOffset);
    Nemotron3StateUpdater::UpdateResult update =
        m_updater.streamingUpdate(m_state, output.chunkEmbeddings, output.chunkLength, output.predictions,
                                  output.highResPredictions, context.lc, context.rc);
    // Times are added, not assigned, since processSamples passes the same profile for all windows
    // of a recording.
    if (profile) {
        profile->inferenceSeconds += inferenceSeconds;
        profile->inputPrepSeconds += output.inputPrepSeconds;
        profile->predictSeconds += output.predictSeconds;
        profile->readbackSeconds += output.readbackSeconds;
        profile->stateUpdateSeconds += diarizerLap(clock);
    }
    return Nemotron3ChunkResult{std::move(update.probabilities), update.rowCount, update.numSpeakers};
}

Nemotron3Diarizer::SamplesResult
Nemotron3Diarizer::processSamples(std::span<const float> samples, const std::optional<std::vector<bool>>& speechMask) {
    // Drops any stream in progress. The state of this recording's last window remains afterwards,
    // so a new stream needs its own reset.
    reset();
    const auto totalStart = DiarizerClock::now();
    auto clock = totalStart;
    PipelineProfile profile;

    // Pre-emphasis inside the mel computer: the whole array is one block, so
    // no predecessor has to be carried across blocks as the streaming front
    // end does.
    const std::unique_ptr<N3MelSpectrogram> melComputer = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    N3MelSpectrogram::Result mel =
        melComputer->compute(samples, N3MelSpectrogram::PaddingMode::center, std::nullopt, 0.0f);
    profile.melSeconds = diarizerLap(clock);

    const qint64 frameCount = mel.frameCount;
    const qint64 paddedFrameCount = mel.paddedFrameCount;
    const qint64 S = m_config.numSpeakers;
    Nemotron3FeatureLoader loader(m_config, std::move(mel.features), frameCount, paddedFrameCount);
    std::vector<float> output;
    // Room for one row per mel frame: a minute of audio gives 6001 frames, or 48008 values for 8
    // speakers.
    output.reserve(std::size_t(nemotron3SizeProduct(frameCount, S)));

    while (true) {
        clock = DiarizerClock::now();
        // Must be read before next(), which moves startFeat; the two readings together bound the
        // frames this window is to answer for.
        const qint64 pos = loader.startFeat;
        std::optional<Nemotron3ChunkWindow> window = loader.next();
        profile.chunkSliceSeconds += diarizerLap(clock);
        if (!window)
            break;
        // The loader has moved its core start to this round's core end.
        const qint64 coreEnd = loader.startFeat;

        // The mask has one flag per mel frame and is tested over the core alone, so speech in the
        // context does not keep a window. A skipped window runs no model and leaves m_state
        // unchanged.
        if (speechMask && !diarizerAnySpeech(*speechMask, pos, coreEnd)) {
            const DiarizerContext context = diarizerContextOf(m_config, window->leftOffset, window->rightOffset);
            // Counts the encoder frames the window would have answered for, so that zeros take
            // their place and later rows keep their time. In the preset "low" a full window of 104
            // mel frames with 32 of look-ahead gives min(13 - 0, 13 - 0 - 4) = 9 frames, hence 72
            // rows. A last window of 50 mel frames without look-ahead gives 7, hence 56 rows.
            const qint64 coreFrames =
                std::min(std::max<qint64>(0, diarizerCeilDiv(window->chunkLength, m_config.subsamplingFactor)
                                                 - context.lc),
                         m_config.chunkWindowFrames() - context.lc - context.rc);
            const qint64 zeros = nemotron3SizeProduct(
                nemotron3SizeProduct(m_config.upsampleFactor, std::max<qint64>(coreFrames, 0)), S);
            output.insert(output.end(), std::size_t(zeros), 0.0f);
            ++profile.skippedChunks;
            continue;
        }

        const Nemotron3ChunkResult result =
            runAndUpdate(window->chunk, window->chunkLength, window->leftOffset, window->rightOffset, &profile);
        clock = DiarizerClock::now();
        output.insert(output.end(), result.probabilities.begin(), result.probabilities.end());
        profile.outputAppendSeconds += diarizerLap(clock);
        ++profile.chunkCount;
    }

    // The rows past the last mel frame belong to the zero padding after the
    // last sample.
    const qint64 rows = std::min(qint64(output.size()) / S, paddedFrameCount);
    // In the example of 50 mel frames the 56 rows are cut to 50 here. Dividing by S and
    // multiplying again keeps whole rows.
    output.resize(std::size_t(rows * S));
    profile.totalSeconds = std::chrono::duration<double>(DiarizerClock::now() - totalStart).count();
    // Stored at the end, so a run that throws leaves the profile of the last completed one.
    m_lastProfile = profile;
    return SamplesResult{std::move(output), rows};
}

// Turns each speaker's column into runs of frames strictly above the threshold and keeps those of
// at least minimumDuration. At 0.01 s per frame, frames 10 to 59 above it open a run at 10 and
// close it at 60, giving 0.10 s to 0.60 s. The end is thus the start of the first inactive frame.
std::vector<Nemotron3Segment> Nemotron3Diarizer::extractSegments(std::span<const float> probabilities,
                                                                 qint64 frameCount, qint64 speakerCount,
                                                                 float threshold, float frameDuration,
                                                                 float minimumDuration) {
    qint64 values = 0;
    // The product is checked for overflow before it is compared, as a wrapped value could pass the
    // size test and let the loops read past the span. Surplus probabilities are accepted and
    // ignored.
    if (frameCount < 0 || speakerCount < 0 || __builtin_mul_overflow(frameCount, speakerCount, &values)
        || qint64(probabilities.size()) < values)
        throw Nemotron3Error::invalidState(u"%1 probabilities do not hold %2 frames of %3 speakers"_s.arg(
            qint64(probabilities.size())).arg(frameCount).arg(speakerCount));
    std::vector<Nemotron3Segment> segments;
    for (qint64 speaker = 0; speaker < speakerCount; ++speaker) {
        qint64 runStart = -1;
        // One step past the last frame, read as inactive, closes a run that
        // reaches the end.
        for (qint64 t = 0; t <= frameCount; ++t) {
            // The bound is tested first, so the extra step reads no memory. A NaN compares false
            // and counts as inactive.
            const bool active =
                t < frameCount && probabilities[std::size_t(t * speakerCount + speaker)] > threshold;
            if (active && runStart < 0) {
                runStart = t;
            } else if (!active && runStart >= 0) {
                if (frameDuration * float(t - runStart) >= minimumDuration)
                    segments.push_back({speaker, frameDuration * float(runStart), frameDuration * float(t)});
                runStart = -1;
            }
        }
    }
    // The loops leave the segments grouped by speaker. The sort orders them by start time, and
    // being stable it keeps the lower speaker index first where two start together.
    std::stable_sort(segments.begin(), segments.end(), [](const Nemotron3Segment& a, const Nemotron3Segment& b) {
        return a.startSeconds < b.startSeconds;
    });
    return segments;
}

namespace {

// A window the model runs can read whole, with a valid length inside it.
void diarizerCheckWindow(const Nemotron3Config& config, std::span<const float> chunk, qint64 chunkLength) {
    // A window must be full size even when little of it is valid: the preset "low" needs 13 x 8 =
    // 104 mel frames of 128 values, 13312 floats. chunkLength then says how much counts, and zero
    // is allowed.
    if (qint64(chunk.size()) < config.chunkWindowMelFrames() * config.melFeatures)
        throw Nemotron3Error::invalidState(u"the chunk window is shorter than %1 mel frames"_s.arg(
            config.chunkWindowMelFrames()));
    if (chunkLength < 0 || chunkLength > config.chunkWindowMelFrames())
        throw Nemotron3Error::invalidState(u"chunk length %1 lies outside the chunk window"_s.arg(chunkLength));
}

// An output as the prediction gave it. Its backing stands in only when that
// prediction ran with the backings: otherwise the backing holds whatever an
// earlier prediction left there, which must not pass for this one's result.
std::vector<float> diarizerOutputFloats(const SpeakerFeatures& outputs, const QString& name,
                                        const std::optional<SpeakerMultiArray>& backing, bool hadBackings) {
    const auto found = outputs.find(name);
    // A returned array takes precedence over the backing. With neither usable the run fails, so a
    // missing output cannot look like silence.
    if (found != outputs.end() && !found->second.isNull())
        return Nemotron3Models::readFloats(found->second);
    if (hadBackings && backing)
        return Nemotron3Models::readFloats(*backing);
    throw Nemotron3Error::inferenceFailed(u"Missing "_s + name + u" output"_s);
}

// Both graphs answer with the 80 ms and the 10 ms predictions.
void diarizerReadPredictions(const SpeakerFeatures& outputs, bool hadBackings, const Nemotron3Models& models,
                             Nemotron3Models::Output& output) {
    output.predictions = diarizerOutputFloats(outputs, u"speaker_preds"_s, models.predsBacking, hadBackings);
    output.highResPredictions =
        diarizerOutputFloats(outputs, u"speaker_preds_10ms"_s, models.hiresBacking, hadBackings);
}

} // namespace

// Gives the graph the mel window, the speaker cache and the FIFO as three fixed-size arrays,
// zero-filled behind their content. The three length arrays tell it how much of each is valid.
Nemotron3Models::Output Nemotron3Diarizer::runMonolithic(std::span<const float> chunk, qint64 chunkLength,
                                                         const Nemotron3StreamingState& state) {
    diarizerCheckWindow(m_config, chunk, chunkLength);
    auto clock = DiarizerClock::now();
    Nemotron3Models::Output output;

    diarizerFill(m_models.chunkArray, chunk);
    diarizerFill(m_models.spkcacheArray, state.spkcache);
    diarizerFill(m_models.fifoArray, state.fifo);
    diarizerSetLength(m_models.chunkLengthArray, chunkLength);
    diarizerSetLength(m_models.spkcacheLengthArray, state.spkcacheLength);
    diarizerSetLength(m_models.fifoLengthArray, state.fifoLength);
    const SpeakerFeatures inputs = {
        {u"chunk"_s, m_models.chunkArray},       {u"chunk_lengths"_s, m_models.chunkLengthArray},
        {u"spkcache"_s, m_models.spkcacheArray}, {u"spkcache_lengths"_s, m_models.spkcacheLengthArray},
        {u"fifo"_s, m_models.fifoArray},         {u"fifo_lengths"_s, m_models.fifoLengthArray},
    };
    output.inputPrepSeconds = diarizerLap(clock);

    const Prediction prediction = predictTracked(inputs);
    output.predictSeconds = diarizerLap(clock);

    diarizerReadPredictions(prediction.outputs, prediction.hadBackings, m_models, output);
    // This graph encodes the window itself and returns the embeddings, which the updater needs;
    // runSplit computes them before the prediction instead.
    output.chunkEmbeddings = diarizerOutputFloats(prediction.outputs, u"chunk_pre_encode_embs"_s,
                                                  m_models.embsBacking, prediction.hadBackings);
    output.chunkLength = diarizerCeilDiv(chunkLength, m_config.subsamplingFactor);
    output.readbackSeconds = diarizerLap(clock);
    return output;
}

// Does outside the graph what the monolithic one does inside: it projects the mel window to
// embeddings and joins cache, FIFO and window into one gapless sequence. The result has the same
// form as runMonolithic's, so runAndUpdate need not tell them apart.
Nemotron3Models::Output Nemotron3Diarizer::runSplit(std::span<const float> chunk, qint64 chunkLength,
                                                    const Nemotron3StreamingState& state) {
    // These four members are optional and are dereferenced below without another test.
    if (!m_models.packedArray || !m_models.attnBiasArray || !m_models.outputMaskArray
        || !m_models.preEncodeProjection)
        throw Nemotron3Error::invalidState(u"runSplit called on a non-split configuration"_s);
    diarizerCheckWindow(m_config, chunk, chunkLength);
    const qint64 D = m_config.chunkWindowFrames();
    const qint64 T = m_config.modelSequenceFrames();
    const qint64 E = m_config.preEncoderDims;
    constexpr qint64 inner = Nemotron3Models::projectionRows;
    // The projection is fixed at 1024 x 512, so the window must hold D rows
    // of 1024 values and the embeddings must be 512 wide.
    if (qint64(chunk.size()) < D * inner || E * inner != Nemotron3Models::projectionFloats)
        throw Nemotron3Error::invalidState(u"the configuration does not fit the pre-encode projection"_s);
    auto clock = DiarizerClock::now();
    Nemotron3Models::Output output;

    // Each of the D rows takes 8 mel frames of 128 values, 1024 in all, straight from the window
    // without a copy. Rows past the valid length are projected too but not packed;
    // output.chunkLength marks where they begin.
    output.chunkEmbeddings.resize(std::size_t(D * E));
    nemotron3MatrixMultiply(D, E, inner, chunk.data(), m_models.preEncodeProjection->data(),
                            output.chunkEmbeddings.data());
    const qint64 valid = std::min(diarizerCeilDiv(chunkLength, m_config.subsamplingFactor), D);

    const DiarizerRows packed = diarizerRowsOf(*m_models.packedArray);
    if (packed.rowCount != T || packed.width != E)
        throw Nemotron3Error::invalidState(u"the packed array does not fit the configuration"_s);
    // The number of packed rows varies between runs, so rows of a longer earlier sequence must not
    // remain behind this one.
    std::memset(packed.data, 0, std::size_t(m_models.packedArray->storageBytes()));
    // Shared by the three packRows calls, so each part starts where the one before ended. The
    // lengths are capped at spkcacheLen, fifoLen and D, whose sum is T, so n cannot pass the
    // array's end. For "c128-split" T is 264 + 40 + 132 = 436; an empty cache, a full FIFO and a
    // full window fill rows 0 to 171.
    qint64 n = 0;
    const auto packRows = [&](const float* from, qint64 rows) {
        for (qint64 row = 0; row < rows; ++row, ++n)
            std::memcpy(packed.data + n * packed.rowStride, from + row * E, std::size_t(E) * sizeof(float));
    };
    packRows(state.spkcache.data(), std::min(state.spkcacheLength, m_config.spkcacheLen));
    packRows(state.fifo.data(), std::min(state.fifoLength, m_config.fifoLen));
    packRows(output.chunkEmbeddings.data(), valid);

    SpeakerMultiArray& attnBias = *m_models.attnBiasArray;
    SpeakerMultiArray& outputMask = *m_models.outputMaskArray;
    // Rewrites both arrays over all T rows, as the border n moves between runs. Filled rows get
    // bias 0 and mask 1, empty ones -30000 and 0.
    for (qint64 i = 0; i < T; ++i) {
        attnBias.setValue(i, i < n ? 0.0 : -30000.0);
        outputMask.setValue(i, i < n ? 1.0 : 0.0);
    }
    const SpeakerFeatures inputs = {
        {u"packed"_s, *m_models.packedArray},
        {u"attn_bias"_s, attnBias},
        {u"output_mask"_s, outputMask},
    };
    output.inputPrepSeconds = diarizerLap(clock);

    const Prediction prediction = predictTracked(inputs);
    output.predictSeconds = diarizerLap(clock);

    diarizerReadPredictions(prediction.outputs, prediction.hadBackings, m_models, output);
    output.chunkLength = valid;
    output.readbackSeconds = diarizerLap(clock);
    return output;
}

// Drops the record of whether backings were used, so a caller cannot tell if a missing output may
// be read from them.
SpeakerFeatures Nemotron3Diarizer::predict(const SpeakerFeatures& inputs) {
    return predictTracked(inputs).outputs;
}

// Tries the prediction with preallocated output arrays and, if that throws, repeats it without
// them. The flag returned with the outputs tells diarizerOutputFloats whether the backings belong
// to this prediction.
Nemotron3Diarizer::Prediction Nemotron3Diarizer::predictTracked(const SpeakerFeatures& inputs) {
    SpeakerFeatures& backings = m_models.predictionOptions->outputBackings;
    if (backings.empty())
        return Prediction{m_models.model->predict(inputs, {}), false};
    try {
        // Any std::exception is taken as a refusal of the backings, whatever its cause.
        return Prediction{m_models.model->predict(inputs, backings), true};
    } catch (const std::exception&) {
        // Read inside the handler, because std::current_exception is null once the handler has
        // ended.
        const QString description = errorUserDescription(std::current_exception(), u"unknown error"_s);
        logLine(u"Nemotron3Models", u"Output backings rejected ("_s + description + u"); retrying without them"_s);
    }
    // Shared by every copy of the models, so later runs go without too.
    backings.clear();
    // Outside the try block, so an error that has nothing to do with the backings shows up again
    // here and reaches the caller.
    return Prediction{m_models.model->predict(inputs, {}), false};
}
