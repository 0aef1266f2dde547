/*
 * Turns blocks of samples into log-mel features with a window, filterbank, DFT plan and scratch
 * buffers that the constructor prepares once. compute copies the input into a zero-padded,
 * optionally pre-emphasised signal and hands it to logMelFrames, which windows and transforms
 * frame by frame, then applies the filterbank and the logarithm to a whole batch. computeMelMajor
 * reorders compute's result by band, while computeNested passes its input to logMelFrames
 * directly. The calls share the buffers in Impl, and without a plan a frame even depends on what
 * an earlier one left there.
 */
#include "speakers/engine/N3MelSpectrogram.h"

#include "speakers/engine/Nemotron3Blas.h"
#include "speakers/engine/Nemotron3Sizes.h"

#include <cblas.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe, while
// executing a finished plan is; every mel instance of the process plans
// under this one lock.
std::mutex& melFftwPlannerMutex() {
    // A function-local static is built on first use, and the language makes that thread-safe, so
    // instances constructed concurrently meet the same lock.
    static std::mutex mutex;
    return mutex;
}

// Frames are projected onto the filterbank this many at a time: one matrix
// multiply per batch instead of one matrix-vector product per frame, with a
// power-spectrum buffer that stays small for any input length.
constexpr qint64 kMelFrameBatch = 64;

constexpr float kMelTwoPi = 6.283185f;
// The linear and logarithmic parts of the scale meet at 1000 Hz: 1000 / 66.666664 is 15.000001 in
// single precision. Above that point one mel multiplies the frequency by exp(0.068751775), about
// 1.071. Changing one of these three constants alone would break the join or the inverse.
constexpr float kMelLinearStep = 66.666664f;
constexpr float kMelLogStart = 15.000001f;
constexpr float kMelLogStep = 0.068751775f;

} // namespace

// The plan is tied to the addresses of realIn and spectrum, since fftwf_execute takes no buffers.
// Neither array may be reallocated or swapped while the plan lives.
struct N3MelSpectrogram::Impl {
    float* realIn = nullptr;             // nFFT floats: the windowed frame
    fftwf_complex* spectrum = nullptr;   // nFFT/2 + 1 bins
    fftwf_plan plan = nullptr;
    std::vector<float> powerSpec;        // nFFT/2 + 1
    std::vector<float> powerBatch;       // kMelFrameBatch x (nFFT/2 + 1)
    std::vector<float> melBatch;         // kMelFrameBatch x nMels

    // Destroying a plan changes the planner's state, so it takes the same lock as making one. The
    // plan goes before the two arrays it points into.
    ~Impl() {
        std::lock_guard lock(melFftwPlannerMutex());
        if (plan)
            fftwf_destroy_plan(plan);
        fftwf_free(realIn);
        fftwf_free(spectrum);
    }
};

// The member initialisers only copy values, so a bad geometry is refused in the body before any
// table or buffer is sized from it.
N3MelSpectrogram::N3MelSpectrogram(qint64 sampleRate, qint64 nMels, qint64 nFFT, qint64 hopLength, qint64 winLength,
                                   qint64 padTo, LogFloorMode logFloorMode, bool windowPeriodic, float preemph,
                                   float logFloor)
    : m_sampleRate(sampleRate), m_nFFT(nFFT), m_hopLength(hopLength), m_winLength(winLength),
      m_fMax(float(sampleRate) * 0.5f), m_preemph(preemph), m_logFloor(logFloor), m_logFloorMode(logFloorMode),
      m_nMels(nMels), m_padTo(padTo < 2 ? 1 : padTo), m_windowPeriodic(windowPeriodic) {
    if (sampleRate < 1 || nMels < 1 || nFFT < 1 || hopLength < 1 || winLength < 0 || winLength > nFFT)
        throw std::length_error("N3MelSpectrogram: impossible geometry");
    // FFTW and OpenBLAS take int sizes.
    if (nFFT > std::numeric_limits<int>::max() || nMels > std::numeric_limits<int>::max())
        throw std::length_error("N3MelSpectrogram: DFT length too large");
    // The products are discarded; the calls are here for their overflow check, ahead of the plain
    // multiplications that size the filterbank and the batch buffers below.
    nemotron3SizeProduct(nMels, bins());
    nemotron3SizeProduct(kMelFrameBatch, std::max(nMels, bins()));

    m_hannWindow = makeHannWindow(winLength, windowPeriodic);
    m_melFilterbank = makeMelFilterbank(nFFT, nMels, sampleRate, m_fMin, m_fMax);
    // The same weights laid end to end, as the matrix multiply needs one contiguous block: row m
    // starts at m x bins().
    m_melFilterbankFlat.reserve(std::size_t(nMels * bins()));
    for (const std::vector<float>& row : m_melFilterbank)
        m_melFilterbankFlat.insert(m_melFilterbankFlat.end(), row.begin(), row.end());

    // Impl is owned by a member before the raw allocations start. If one of them fails and the
    // constructor throws, m_impl is still destroyed and releases the other.
    m_impl = std::make_unique<Impl>();
    m_impl->powerSpec.assign(std::size_t(bins()), 0.0f);
    m_impl->powerBatch.assign(std::size_t(kMelFrameBatch * bins()), 0.0f);
    m_impl->melBatch.assign(std::size_t(kMelFrameBatch * nMels), 0.0f);
    m_impl->realIn = static_cast<float*>(fftwf_malloc(sizeof(float) * std::size_t(nFFT)));
    m_impl->spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * std::size_t(bins())));
    if (!m_impl->realIn || !m_impl->spectrum)
        throw std::bad_alloc();
    std::fill(m_impl->realIn, m_impl->realIn + nFFT, 0.0f);
    std::memset(m_impl->spectrum, 0, sizeof(fftwf_complex) * std::size_t(bins()));
    {
        // Estimated, not measured: a measured plan would make start-up time,
        // and the rounding of the results, depend on the machine.
        std::lock_guard lock(melFftwPlannerMutex());
        // A null plan does not fail construction. It is kept as it is, reported by hasFftSetup and
        // tested for in logMelFrames.
        m_impl->plan = fftwf_plan_dft_r2c_1d(int(nFFT), m_impl->realIn, m_impl->spectrum, FFTW_ESTIMATE);
    }
}

// Defaulted here rather than in the header because unique_ptr can delete Impl only where the type
// is complete.
N3MelSpectrogram::~N3MelSpectrogram() = default;

// This geometry gives 512 / 2 + 1 = 257 bins and puts the 400-sample window at (512 - 400) / 2 =
// 56 in the DFT buffer. One second of input, 16000 samples, gives (16000 + 512 - 400) / 160 + 1 =
// 101 centred frames. With padTo 1 no padding frames follow.
std::unique_ptr<N3MelSpectrogram> N3MelSpectrogram::makeDiarizerInstance(float preemph) {
    return std::make_unique<N3MelSpectrogram>(16000, 128, 512, 160, 400, 1, LogFloorMode::additive, false, preemph,
                                              5.9604645e-8f);
}

bool N3MelSpectrogram::hasFftSetup() const {
    return m_impl->plan != nullptr;
}

// 500 Hz gives 7.5 mel on the linear part; 2000 Hz gives 15 + ln(2) / 0.06875, about 25.08, on the
// logarithmic one.
float N3MelSpectrogram::hzToMel(float hz) {
    if (hz < 1000.0f)
        return hz / kMelLinearStep;
    return kMelLogStart + std::log(hz / 1000.0f) / kMelLogStep;
}

// Inverse of hzToMel. Both send the join itself to the logarithmic branch, where the logarithm and
// the exponent are zero, so 1000 Hz comes back as exactly 1000.
float N3MelSpectrogram::melToHz(float mel) {
    if (mel < kMelLogStart)
        return kMelLinearStep * mel;
    return 1000.0f * std::exp((mel - kMelLogStart) * kMelLogStep);
}

// Four samples give 0, 0.5, 1, 0.5 periodic (D = 4) and 0, 0.75, 0.75, 0 symmetric (D = 3). A
// length of zero or less gives an empty window.
std::vector<float> N3MelSpectrogram::makeHannWindow(qint64 n, bool periodic) {
    if (n <= 0)
        return {};
    const qint64 denominator = periodic ? n : n - 1;
    // A symmetric window of one sample would divide 0 by 0; it is the
    // window's peak.
    if (denominator == 0)
        return {1.0f};
    std::vector<float> window(static_cast<std::size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        window[std::size_t(i)] = 0.5f * (1.0f - std::cos(kMelTwoPi * float(i) / float(denominator)));
    return window;
}

// Spaces nMels + 2 edges evenly in mel. Band i rises from edge i to edge i + 1 and falls to edge i
// + 2, so neighbouring bands overlap by half. Zero bands are accepted here and give no rows.
std::vector<std::vector<float>> N3MelSpectrogram::makeMelFilterbank(qint64 nFFT, qint64 nMels, qint64 sampleRate,
                                                                    float fMin, float fMax) {
    if (nFFT < 1 || nMels < 0 || nemotron3SizeSum(nMels, 2) < 0)
        throw std::length_error("N3MelSpectrogram: impossible filterbank size");
    const qint64 binCount = nFFT / 2 + 1;
    nemotron3SizeProduct(nMels, binCount);
    const float melMin = hzToMel(fMin);
    const float melMax = hzToMel(fMax);
    std::vector<float> edges(static_cast<std::size_t>(nMels + 2));
    for (qint64 i = 0; i < nMels + 2; ++i)
        edges[std::size_t(i)] = melToHz(melMin + (melMax - melMin) * float(i) / float(nMels + 1));
    std::vector<float> binHz(static_cast<std::size_t>(binCount));
    for (qint64 j = 0; j < binCount; ++j)
        binHz[std::size_t(j)] = float(sampleRate) * float(j) / float(nFFT);

    std::vector<std::vector<float>> filters(std::size_t(nMels), std::vector<float>(std::size_t(binCount), 0.0f));
    for (qint64 i = 0; i < nMels; ++i) {
        const float lower = edges[std::size_t(i)];
        const float centre = edges[std::size_t(i + 1)];
        const float upper = edges[std::size_t(i + 2)];
        // Edges that coincide in single precision (far more bands than
        // bins) would make a slope 0/0; such a slope contributes nothing
        // rather than a NaN that would spread through every frame.
        if (!(upper > lower))
            continue;
        // A triangle of this height over (upper - lower) Hz has area 1, so wide high bands get
        // lower peaks. In the diarizer's geometry band 0 spans 0 to about 46.8 Hz with its centre
        // at 23.4; the bin at 31.25 Hz gets 0.0428 x 15.5 / 23.4, about 0.028.
        const float height = 2.0f / (upper - lower);
        std::vector<float>& row = filters[std::size_t(i)];
        for (qint64 j = 0; j < binCount; ++j) {
            const float b = binHz[std::size_t(j)];
            float weight = 0.0f;
            // The centre belongs to the falling side, where the weight equals the full height. The
            // rising test can hold only if centre > lower, so its division is by a positive
            // number; the falling side has to test that itself.
            if (lower <= b && b < centre)
                weight = height * (b - lower) / (centre - lower);
            else if (centre <= b && b <= upper && upper > centre)
                weight = height * (upper - b) / (upper - centre);
            row[std::size_t(j)] = weight;
        }
    }
    return filters;
}

// The division truncates towards zero, so a slightly short pre-padded input still gives a frame:
// with a 512-point DFT and a hop of 160, 511 samples give -1 / 160 + 1 = 1 and 352 give none. The
// centred count goes by the window, not the DFT, as the window's end is the last sample a frame
// reads.
qint64 N3MelSpectrogram::frameCountFor(qint64 n, PaddingMode padding) const {
    if (padding == PaddingMode::prePadded)
        return std::max<qint64>(0, (n - m_nFFT) / m_hopLength + 1);
    return (n + 2 * (m_nFFT / 2) - m_winLength) / m_hopLength + 1;
}

void N3MelSpectrogram::logMelFrames(const float* y, qint64 length, qint64 frames, qint64 offset, float* out) {
    // Needed here because this method calls cblas_sgemm itself instead of going through
    // nemotron3MatrixMultiply.
    nemotron3UseOneBlasThread();
    Impl& impl = *m_impl;
    const qint64 binCount = bins();
    const float* window = m_hannWindow.data();
    for (qint64 first = 0; first < frames; first += kMelFrameBatch) {
        const qint64 batch = std::min(kMelFrameBatch, frames - first);
        for (qint64 b = 0; b < batch; ++b) {
            const qint64 t = first + b;
            // Clears the whole buffer, since a window cut short would otherwise leave samples of
            // the previous frame behind it.
            std::fill(impl.realIn, impl.realIn + m_nFFT, 0.0f);
            const qint64 start = t * m_hopLength + offset;
            // Negative when the frame starts past the end of y, which a caller's own frame count
            // can cause. The copy then does nothing and the frame is that of silence.
            const qint64 count = std::min(length - start, m_winLength);
            for (qint64 k = 0; k < count; ++k)
                impl.realIn[offset + k] = y[start + k] * window[k];
            if (impl.plan) {
                fftwf_execute(impl.plan);
                for (qint64 k = 0; k < binCount; ++k) {
                    const float re = impl.spectrum[k][0];
                    const float im = impl.spectrum[k][1];
                    impl.powerSpec[std::size_t(k)] = re * re + im * im;
                }
            }
            std::copy(impl.powerSpec.begin(), impl.powerSpec.end(), impl.powerBatch.begin() + b * binCount);
        }
        // (batch x bins) times the filterbank's transpose (bins x nMels).
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, int(batch), int(m_nMels), int(binCount), 1.0f,
                    impl.powerBatch.data(), int(binCount), m_melFilterbankFlat.data(), int(binCount), 0.0f,
                    out + first * m_nMels, int(m_nMels));
        float* energies = out + first * m_nMels;
        const qint64 values = batch * m_nMels;
        // A band of zero energy gives ln(logFloor) in both modes, about -16.64 for 2^-24. They
        // differ above it: the additive floor raises every energy a little, the clamp leaves
        // energies over the floor as they are.
        if (m_logFloorMode == LogFloorMode::additive) {
            for (qint64 v = 0; v < values; ++v)
                energies[v] = std::log(energies[v] + m_logFloor);
        } else {
            for (qint64 v = 0; v < values; ++v)
                energies[v] = std::log(std::max(energies[v], m_logFloor));
        }
    }
}

N3MelSpectrogram::Result N3MelSpectrogram::compute(std::span<const float> samples, PaddingMode padding,
                                                   std::optional<qint64> frameCount, float previousSample) {
    const qint64 n = qint64(samples.size());
    const qint64 frames = frameCount ? *frameCount : frameCountFor(n, padding);
    if (frames <= 0 || n == 0)
        return Result{std::vector<float>(std::size_t(m_nMels), 0.0f), 0, 1};
    // Rounds the frame count up to a multiple of m_padTo: 101 frames with padTo 8 become (100 / 8
    // + 1) x 8 = 104. The formula needs at least one frame, hence the return above.
    const qint64 padded = nemotron3SizeProduct((frames - 1) / m_padTo + 1, m_padTo);
    const qint64 outputSize = nemotron3SizeProduct(padded, m_nMels);
    // Checked because logMelFrames multiplies frame numbers by the hop without a check.
    nemotron3SizeProduct(frames, m_hopLength);

    const qint64 pad = padding == PaddingMode::center ? m_nFFT / 2 : 0;
    const qint64 length = nemotron3SizeSum(n, 2 * pad);
    std::vector<float> y(std::size_t(length), 0.0f);
    float* body = y.data() + pad;
    // Each output is x[k] - preemph x x[k - 1], read from the untouched input and not from body.
    // previousSample stands for x[-1], so a block can continue the one before it.
    if (m_preemph != 0.0f) {
        body[0] = samples[0] - m_preemph * previousSample;
        for (qint64 k = 1; k < n; ++k)
            body[k] = samples[std::size_t(k)] - m_preemph * samples[std::size_t(k - 1)];
    } else {
        std::copy(samples.begin(), samples.end(), body);
    }

    // The zeros matter: logMelFrames writes frameCount frames, and the padding frames after them
    // must stay 0 rather than ln(logFloor).
    Result result{std::vector<float>(std::size_t(outputSize), 0.0f), frames, padded};
    logMelFrames(y.data(), length, frames, (m_nFFT - m_winLength) / 2, result.features.data());
    return result;
}

// With no frames, compute's nMels zeros at padded count 1 read the same in both layouts and are
// returned as they are. Otherwise columns from frameCount up to the padded count stay zero.
N3MelSpectrogram::Result N3MelSpectrogram::computeMelMajor(std::span<const float> samples, float previousSample) {
    Result frameMajor = compute(samples, PaddingMode::center, std::nullopt, previousSample);
    if (frameMajor.frameCount == 0)
        return frameMajor;
    const qint64 padded = frameMajor.paddedFrameCount;
    std::vector<float> bandMajor(frameMajor.features.size(), 0.0f);
    for (qint64 t = 0; t < frameMajor.frameCount; ++t) {
        for (qint64 m = 0; m < m_nMels; ++m)
            bandMajor[std::size_t(m * padded + t)] = frameMajor.features[std::size_t(t * m_nMels + m)];
    }
    frameMajor.features = std::move(bandMajor);
    return frameMajor;
}

std::vector<std::vector<std::vector<float>>> N3MelSpectrogram::computeNested(std::span<const float> samples) {
    const qint64 n = qint64(samples.size());
    // With a 400-sample window and a hop of 160, 241 to 399 samples still give one frame, and 240
    // give none.
    const qint64 frames = std::max<qint64>(0, (n - m_winLength) / m_hopLength + 1);
    std::vector<std::vector<std::vector<float>>> nested(
        1, std::vector<std::vector<float>>(std::size_t(m_nMels), std::vector<float>()));
    if (frames == 0 || n == 0)
        return nested;
    std::vector<float> frameMajor(std::size_t(nemotron3SizeProduct(frames, m_nMels)), 0.0f);
    // Without a plan this variant reads an all-zero power spectrum rather
    // than whatever the last frame left.
    if (!m_impl->plan)
        std::fill(m_impl->powerSpec.begin(), m_impl->powerSpec.end(), 0.0f);
    // Short inputs give one frame by the truncating division; its window is
    // cut at the end of the input instead of reading past it.
    logMelFrames(samples.data(), n, frames, 0, frameMajor.data());
    for (qint64 m = 0; m < m_nMels; ++m) {
        std::vector<float>& band = nested[0][std::size_t(m)];
        band.resize(std::size_t(frames));
        for (qint64 t = 0; t < frames; ++t)
            band[std::size_t(t)] = frameMajor[std::size_t(t * m_nMels + m)];
    }
    return nested;
}
