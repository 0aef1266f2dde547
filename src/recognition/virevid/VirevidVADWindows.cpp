// The voice-activity route of a Virevid run: the detector over the whole
// input, its speech merged into windows of up to 28 s, each decoded on its
// own, and the rescue of an input in which the detector heard nothing.
#include "recognition/virevid/VirevidContext.h"

#include "core/Log.h"
#include "models/ModelInstallWork.h"
#include "recognition/virevid/VirevidLanguageSteps.h"

#include <QFile>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

using ResultTerminal = VirevidExecutionResultReceipt::Terminal;
using WindowTerminal = VirevidWindowReceipt::Terminal;

// The probe that looks again at an input the detector found silent: speech
// from 100 ms on, from the same probabilities.
constexpr int kBracketProbeMinSpeechMS = VirevidRescueReceipt::kProbeMinSpeechMS;
// 10 ms units per second, as the detector reports its times.
constexpr double kDetectorUnitsPerSecond = 100.0;
// Samples per 10 ms unit at 16 kHz.
constexpr double kSamplesPerTimeUnit = 160.0;

// Starts from the library's defaults, so a field the policy does not cover keeps the library's own
// value. The result serves the first segmentation and, with only the minimum speech length
// changed, the probe.
VirevidVadParams detectionParams(VirevidRuntime& runtime, const VirevidVADPolicyReceipt& policy) {
    VirevidVadParams params = runtime.virevid_vad_default_params();
    params.threshold = policy.threshold;
    params.min_speech_duration_ms = policy.minSpeechDurationMS;
    params.min_silence_duration_ms = policy.minSilenceDurationMS;
    params.max_speech_duration_s = policy.maxSpeechDurationSeconds;
    params.speech_pad_ms = policy.speechPadMS;
    return params;
}

// The speech segments in seconds from the probabilities already in the
// context; none when the library gives no segment set.
std::optional<std::vector<std::pair<double, double>>> segmentsFromProbabilities(VirevidRuntime& runtime,
                                                                                VirevidVadContext* context,
                                                                                VirevidVadParams params) {
    // Works on probabilities a detection has already left in the context, so the caller can
    // segment the same input twice with different parameters and pay for the detector once.
    VirevidVadSegments* found = runtime.virevid_vad_segments_from_probs(context, params);
    if (!found)
        return std::nullopt;
    std::vector<std::pair<double, double>> segments;
    const int count = runtime.virevid_vad_segments_n_segments(found);
    for (int i = 0; i < count; ++i) {
        // A reported time of 250 units becomes 2.5 s.
        const double start = runtime.virevid_vad_segments_get_segment_t0(found, i) / kDetectorUnitsPerSecond;
        const double end = runtime.virevid_vad_segments_get_segment_t1(found, i) / kDetectorUnitsPerSecond;
        // Drops a segment with a NaN or infinite time and one that is empty or reversed, such as
        // 2.5 to 2.5. The list can therefore be empty although the library gave a set; the caller
        // reads that as no speech, unlike nullopt, which means the segmentation itself failed.
        if (std::isfinite(start) && std::isfinite(end) && start < end)
            segments.emplace_back(start, end);
    }
    // The set belongs to this function once returned; the times were copied out above, so nothing
    // refers to it afterwards.
    runtime.virevid_vad_free_segments(found);
    return segments;
}

// Both ends are inclusive: an input of exactly kNativeWindowSamples fits, an input without samples
// does not.
bool fitsOneNativeWindow(qint64 sampleCount) {
    return sampleCount >= 1 && sampleCount <= VirevidLanguageSteps::kNativeWindowSamples;
}

// The receipt starts with no segments; the caller fills in the count after a successful decode.
// The return code is nullopt for a window that was never given to the decoder. The attempt is 1
// because this route decodes a window at most once.
VirevidWindowReceipt windowReceipt(qsizetype index, const VirevidSampleWindow& window, WindowTerminal terminal,
                                   std::optional<qint32> rc) {
    VirevidWindowReceipt receipt;
    receipt.windowID = VirevidWindowReceipt::windowIDForIndex(index);
    receipt.startSample = window.startSample;
    receipt.endSample = window.endSample;
    receipt.attempt = 1;
    receipt.terminal = terminal;
    receipt.backendRC = rc;
    receipt.segmentCount = 0;
    return receipt;
}

} // namespace

// Clears the context, its path and its digest together, because the path is the key for both of
// the others. A repeated call finds a null context and frees nothing.
void VirevidContext::VadCache::reset() {
    if (context)
        m_runtime.virevid_vad_free(context);
    context = nullptr;
    modelPath.reset();
    modelSHA256.reset();
}

// Reuses the detector while the model path stays the same. For another path the old context is
// freed before the new one is loaded, so the cache holds at most one. After a failed load the
// cache stays empty and the next call tries again. The cache owns the returned pointer: callers
// must not free it or keep it across a reset.
VirevidVadContext* VirevidContext::vadContext(const QString& modelPath) {
    if (m_vad.context && m_vad.modelPath == modelPath)
        return m_vad.context;
    m_vad.reset();
    VirevidRuntime& runtime = m_services.runtime;
    VirevidVadContextParams params = runtime.virevid_vad_default_context_params();
    params.n_threads = 1;
    params.use_gpu = false;
    const QByteArray path = QFile::encodeName(modelPath);
    VirevidVadContext* context = runtime.virevid_vad_init_from_file_with_params(path.constData(), params);
    if (!context)
        return nullptr;
    m_vad.context = context;
    m_vad.modelPath = modelPath;
    logLine(u"VAD", u"context created (cached)");
    return context;
}

// Hashes the file on the first request and keeps the digest only while the cache holds this same
// model; for another path the digest is returned but not stored. A failed hash is stored as
// nullopt, so the next call hashes again.
std::optional<QString> VirevidContext::vadModelSHA256(const QString& modelPath) {
    if (m_vad.modelSHA256 && m_vad.modelPath == modelPath)
        return m_vad.modelSHA256;
    std::optional<QString> digest = sha256HexOfFile(m_services.files, modelPath);
    if (m_vad.modelPath == modelPath)
        m_vad.modelSHA256 = digest;
    return digest;
}

// Detects speech, probes again if there is none, merges the speech into windows and decodes them
// in order with one state, recording each step in the execution receipt. Without a usable detector
// the input goes to a single pass or is marked as failed, depending on its length.
void VirevidContext::runVADWindows(const VirevidAudioSamples& samples, const VirevidFullParams& params,
                                   const QString& vadModelPath, VirevidCppState* state) {
    VirevidRuntime& runtime = m_services.runtime;
    const qint64 sampleCount = samples.count();
    // Without segmentation only one native window is safe to decode: the
    // library would otherwise run on through long silences, where it makes
    // text up.
    auto fallBack = [&](const QString& singlePass, const QString& failure) {
        if (fitsOneNativeWindow(sampleCount)) {
            changeReceipt([&singlePass](VirevidExecutionReceipt& receipt) { receipt.segmentation = singlePass; });
            runSinglePass(samples, params, state);
            return;
        }
        // An input that is empty or longer than one native window ends here without any decoding.
        markFailed();
        changeReceipt([&failure](VirevidExecutionReceipt& receipt) {
            receipt.segmentation = failure;
            receipt.result.terminal = ResultTerminal::needsAttention;
        });
    };

    VirevidVadContext* const detector = vadContext(vadModelPath);
    if (!detector) {
        fallBack(u"native_single_window_vad_init_failed"_s, u"vad_init_failed_no_unsafe_fallback"_s);
        return;
    }

    const VirevidVADPolicyReceipt policy;
    const VirevidVadParams policyParams = detectionParams(runtime, policy);
    // The context is reused from run to run; nothing of the last input's
    // probabilities may leak into this one.
    const int staleCount = runtime.virevid_vad_n_probs(detector);
    if (float* stale = staleCount > 0 ? runtime.virevid_vad_probs(detector) : nullptr)
        std::fill(stale, stale + staleCount, 0.0f);

    const std::span<const float> all = samples.samples();
    std::optional<std::vector<std::pair<double, double>>> speech;
    // A failed detection and a missing segment set both leave `speech` unset and share one
    // fallback. An empty list is a valid answer and goes on to the probe below.
    if (runtime.virevid_vad_detect_speech(detector, all.data(), static_cast<int>(all.size())))
        speech = segmentsFromProbabilities(runtime, detector, policyParams);
    if (!speech) {
        fallBack(u"native_single_window_vad_detection_failed"_s, u"vad_detection_failed_no_unsafe_fallback"_s);
        return;
    }

    VirevidDetectorReceipt detectorReceipt;
    detectorReceipt.vadModelSHA256 = vadModelSHA256(vadModelPath);
    detectorReceipt.policy = policy;
    // Counted now, because the list is moved into `toDecode` further down.
    detectorReceipt.rawSegmentCount = static_cast<qint64>(speech->size());

    std::vector<std::pair<double, double>> toDecode;
    VirevidRescueReceipt rescue;
    if (!speech->empty()) {
        // The result is dereferenced without a check, so a reason passed here must be one that
        // forReason knows.
        rescue = *VirevidRescueReceipt::forReason(u"shipped_detector_found_speech");
        toDecode = std::move(*speech);
    } else {
        // Only the minimum speech length differs from the first segmentation. With a minimum of
        // 250 ms, which the reason below names, a burst of 150 ms is left out the first time and
        // can be found here.
        VirevidVadParams probeParams = policyParams;
        probeParams.min_speech_duration_ms = kBracketProbeMinSpeechMS;
        std::optional<std::vector<std::pair<double, double>>> probe =
            segmentsFromProbabilities(runtime, detector, probeParams);
        detectorReceipt.bracketProbeMinSpeechMS = kBracketProbeMinSpeechMS;
        if (probe)
            detectorReceipt.bracketSegmentCount = static_cast<qint64>(probe->size());
        // True only when the probe hears speech where the first segmentation heard none; a probe
        // that gave no segment set does not count as disagreement.
        detectorReceipt.bracketDisagreement = probe && !probe->empty();
        if (!probe || probe->empty()) {
            // Silence, as far as anything can tell: not a failure.
            rescue = *VirevidRescueReceipt::forReason(probe ? u"shipped_detector_zero"
                                                            : u"shipped_detector_zero_probe_unavailable");
            changeReceipt([&](VirevidExecutionReceipt& receipt) {
                receipt.detector = detectorReceipt;
                receipt.rescue = rescue;
                receipt.result.terminal = ResultTerminal::noSpeech;
            });
            return;
        }
        rescue = *VirevidRescueReceipt::forReason(u"250ms_zero_100ms_speech_candidate");
        toDecode = std::move(*probe);
    }

    const std::vector<VirevidSampleWindow> windows = mergeSpeechSegmentsIntoWindows(toDecode, policy, sampleCount);
    detectorReceipt.mergedWindowCount = static_cast<qint64>(windows.size());
    // Windows of samples 0 to 160000 and 240000 to 400000 add up to 320000 covered samples, 20 s
    // at 16 kHz; the gap between them is not counted.
    for (const VirevidSampleWindow& window : windows)
        detectorReceipt.coveredSamples += window.endSample - window.startSample;
    // Written before the first decode, so the expected window count stands in the receipt even if
    // the loop below stops early.
    changeReceipt([&](VirevidExecutionReceipt& receipt) {
        receipt.detector = detectorReceipt;
        receipt.rescue = rescue;
        receipt.expectedWindowCount = static_cast<qint64>(windows.size());
    });

    // Speech was found but no window came out of the merge. That needs attention and must not be
    // reported as silence.
    if (windows.empty()) {
        markFailed();
        changeReceipt([&rescue](VirevidExecutionReceipt& receipt) {
            receipt.result.terminal = ResultTerminal::needsAttention;
            if (rescue.attempted)
                receipt.rescue->terminal = VirevidRescueReceipt::Terminal::empty;
        });
        return;
    }

    auto store = [this](const VirevidWindowReceipt& window) {
        changeReceipt([&window](VirevidExecutionReceipt& receipt) { receipt.windows.push_back(window); });
    };
    for (qsizetype i = 0; i < static_cast<qsizetype>(windows.size()); ++i) {
        // An abort seen between windows records this window and all later ones as not attempted.
        // With five windows and an abort noticed at index 2, indices 2, 3 and 4 get such a
        // receipt, and the receipt still lists five windows.
        if (m_abortState.isAbortRequested()) {
            for (qsizetype later = i; later < static_cast<qsizetype>(windows.size()); ++later)
                store(windowReceipt(later, windows[static_cast<std::size_t>(later)],
                                    WindowTerminal::notAttemptedCancelled, std::nullopt));
            break;
        }
        const VirevidSampleWindow& window = windows[static_cast<std::size_t>(i)];
        // Start of the window in 10 ms units, rounded to the nearest: sample 48000 gives 300,
        // which is 3 s, and sample 48100 gives 301.
        const qint64 offsetMs10 =
            std::llround(static_cast<double>(window.startSample) / kSamplesPerTimeUnit);
        // Must come before the decode, so that callbacks made while it runs find this window's
        // offset and the number of segments gathered from the windows before it.
        setCallbackWindow(offsetMs10, static_cast<int>(accumulatedSegments().size()));
        // The decoder gets only this window's samples, so its times count from the window's start.
        // The offset puts them back on the time line of the whole input.
        const std::vector<float> slice = samples.slice(window.startSample, window.endSample);
        const int rc = runtime.virevid_full_with_state(m_model->context(), state, params, slice.data(),
                                                       static_cast<int>(slice.size()));
        // Tested before the return code, because an interrupted decode may also return an error
        // and would then be recorded as failed. Segments of an interrupted window are not
        // collected here, even if the code is 0.
        if (m_abortState.isAbortRequested()) {
            store(windowReceipt(i, window, WindowTerminal::cancelled, rc));
            break;
        }
        // The first failing window ends the loop. Segments collected from earlier windows are left
        // in place.
        if (rc != 0) {
            store(windowReceipt(i, window, WindowTerminal::failed, rc));
            markFailed();
            break;
        }
        VirevidWindowReceipt decoded = windowReceipt(i, window, WindowTerminal::succeeded, rc);
        qsizetype added = 0;
        // Passes the count and the fingerprint by reference; both go into the receipt before it is
        // stored.
        collectSegments(state, offsetMs10, added, decoded.outputFingerprint);
        decoded.segmentCount = added;
        // A decode that succeeded without giving a segment is recorded as empty, so it can be told
        // from one that produced text.
        if (added == 0)
            decoded.terminal = WindowTerminal::empty;
        store(decoded);
    }

    // Asked again after the loop, so an abort that arrives once the last window is stored still
    // counts.
    const bool aborted = m_abortState.isAbortRequested();
    changeReceipt([&](VirevidExecutionReceipt& receipt) {
        // The run's terminal has to be set first, since the rescue's own terminal is derived from
        // it.
        receipt.result.terminal =
            deriveExecutionTerminal(receipt.expectedWindowCount, receipt.windows, true, aborted);
        if (rescue.attempted && receipt.rescue)
            receipt.rescue->terminal = VirevidRescueReceipt::terminalAfterAttempt(receipt.result.terminal,
                                                                                 receipt.windows);
    });
    // The loop marks the run as failed only for a decode error; this also covers a needsAttention
    // result derived from the receipts in another way.
    if (lastExecutionReceipt()->result.terminal == ResultTerminal::needsAttention)
        markFailed();
}
