// One transcription of a Virevid engine object: the prompt fit, the language,
// the library's parameters, one native pass, and the bookkeeping around the
// library call (the abort ledger, the crash sentinel, the receipt).
#include "recognition/virevid/VirevidContext.h"

#include "core/Log.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/virevid/VirevidLanguageSteps.h"
#include "recognition/virevid/VirevidPromptFit.h"
#include "recognition/virevid/VirevidSegments.h"
#include "recognition/virevid/VirevidTranscriptText.h"

#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns sample counts into seconds: 80000 samples are 5.0 s, and 160000 are exactly 10.0 s, which
// is no longer short because the comparison with kShortClipSeconds is strict.
constexpr double kSampleRate = 16'000.0;
// Below this a clip is decoded as one segment: the library's own
// segmentation of a few seconds mostly cuts words apart.
constexpr double kShortClipSeconds = 10.0;
// Decoders this shallow (the Turbo model has 4 layers) lose a vocabulary
// prompt's words when forced into one segment.
constexpr int kShallowDecoderLayers = 4;

using ResultTerminal = VirevidExecutionResultReceipt::Terminal;
using WindowTerminal = VirevidWindowReceipt::Terminal;

} // namespace

QCoro::Task<VirevidLanguageRoute> VirevidContext::fullTranscribe(VirevidAudioSamples samples, QString language,
                                                                 QString prompt, QString mode, bool useVAD,
                                                                 std::optional<QString> vadModelPath,
                                                                 bool emitSegments,
                                                                 std::optional<quint64> operationID) {
    // The arguments move into one read-only request that the job co-owns, so the samples and
    // strings stay alive until the job is gone, and copying the job copies a pointer instead of
    // the audio.
    auto request = std::make_shared<const Request>(Request {std::move(samples), std::move(language), std::move(prompt),
                                                            std::move(mode), useVAD, std::move(vadModelPath),
                                                            emitSegments, operationID});
    auto job = [this, request] { return runTranscription(*request); };
    QCoro::Task<VirevidLanguageRoute> running = m_work.run(std::move(job));
    const VirevidLanguageRoute route = co_await std::move(running);
    co_return route;
}

// Runs as a job of m_work, so no other run touches the model or the state meanwhile. The two early
// returns come before the run is registered in the ledger and therefore skip finishRun(); once
// begin() has been called, finishRun() must be reached.
VirevidLanguageRoute VirevidContext::runTranscription(const Request& request) {
    VirevidRuntime& runtime = m_services.runtime;
    VirevidCppContext* const model = m_model->context();
    VirevidCppState* const state = m_model->state();
    const qint64 sampleCount = request.samples.count();

    {
        // The failure flag, the generation and the receipt change in one locked step, before
        // anything can fail. The receipt is given the number just incremented. The previous run's
        // segments are not touched here: they go right before the decoding, or when the language
        // step fails.
        std::lock_guard lock(m_runLock);
        m_lastTranscriptionFailed = false;
        ++m_executionGeneration;
        m_lastExecutionReceipt = VirevidExecutionReceipt::atRunStart(QUuid::createUuid(), m_executionGeneration,
                                                                     sampleCount, request.useVAD);
    }
    const int threads = runThreads();

    // The fit needs the model's context but not the state, so it can come before the check for a
    // null state.
    const VirevidVocabularyPromptFit fit = VirevidPromptFit::promptFit(runtime, model, request.prompt);
    if (fit.keptTermCount < fit.totalTermCount)
        logLine(u"Vocabulary",
                u"Virevid prompt over its %1-token limit: using the last %2 of %3 entries (%4 tokens)"_s
                    .arg(fit.tokenBudget)
                    .arg(fit.keptTermCount)
                    .arg(fit.totalTermCount)
                    .arg(fit.tokenCount));

    // A missing state is reported through the failure flag and the receipt, not by throwing. The
    // route then repeats the requested language as the effective one.
    if (!state) {
        markFailed();
        changeReceipt([](VirevidExecutionReceipt& receipt) { receipt.result.terminal = ResultTerminal::needsAttention; });
        return {request.language, request.language, std::nullopt, std::nullopt, std::nullopt};
    }

    // The sentinel goes to disk before the library's first call of the run,
    // which for the automatic language is the pre-detection's mel and
    // encoder: a crash there must count as much as one in the decoding.
    bool sentinelWritten = false;
    // Called from two places: handed to settleLanguage() for its own library work, and called
    // again just before decoding. The flag makes the second call do nothing, so a run writes the
    // sentinel at most once, and the failure path below knows whether there is one to clear.
    auto enteringLibrary = [this, &sentinelWritten] {
        if (sentinelWritten)
            return;
        sentinelWritten = true;
        m_services.metalBreaker.writeVirevidMetalSentinel();
    };

    const VirevidLanguageSteps::Settlement settlement = VirevidLanguageSteps::settleLanguage(
        runtime, model, state, request.samples, request.language, threads, enteringLibrary);
    if (settlement.runFails) {
        {
            // Written directly under one lock, so that a reader never finds the failure beside old
            // segments. markFailed() and changeReceipt() take the same non-recursive mutex and
            // would deadlock here. The receipt needs no null check, since this run filled it at
            // its start.
            std::lock_guard lock(m_runLock);
            m_accumulatedSegments.clear();
            m_lastTranscriptionFailed = true;
            m_lastExecutionReceipt->segmentation = u"language_detection_encoder_failed"_s;
            m_lastExecutionReceipt->result.terminal = ResultTerminal::needsAttention;
        }
        if (sentinelWritten)
            m_services.metalBreaker.clearVirevidMetalSentinel();
        return settlement.route;
    }

    VirevidLanguageRoute route = settlement.route;
    // Must come before makeFullParams(), which copies the effective language out of the route. The
    // same adjusted route is what the caller gets back.
    VirevidLanguageSteps::applyCantoneseFallback(runtime, model, route);

    RunParameters run;
    makeFullParams(run, request.mode, sampleCount, threads, route.effectiveLanguage, fit.prompt);
    // This local pointer keeps the callback state alive for the whole run. The library holds only
    // the raw address, and another thread may replace or drop m_callbackState while decoding goes
    // on.
    const std::shared_ptr<VirevidSegmentCallbackState> callback = callbackState();
    if (request.emitSegments && callback) {
        run.params.new_segment_callback = virevidNewSegmentCallback;
        run.params.new_segment_callback_user_data = callback.get();
    }

    const VirevidLanguageSteps::SegmentationChoice choice =
        VirevidLanguageSteps::applyAutomaticLanguageRule(route.effectiveLanguage, request.useVAD, sampleCount);
    if (choice.segmentation) {
        changeReceipt([&choice](VirevidExecutionReceipt& receipt) {
            receipt.segmentation = *choice.segmentation;
            if (choice.expectedWindowCount)
                receipt.expectedWindowCount = *choice.expectedWindowCount;
        });
    }

    const quint64 operation = m_abortState.begin(request.operationID);
    m_isTranscribing = true;
    enteringLibrary();

    // Reset after the language step, so the timings printed below leave that step out.
    runtime.virevid_reset_timings(model);
    {
        std::lock_guard lock(m_runLock);
        m_accumulatedSegments.clear();
    }
    // Nothing may skip the run's end: a run left registered would keep
    // the ledger, the flag and the sentinel set for good.
    try {
        // The choice's flag decides here, not the request's, so the automatic language rule has
        // the last word on windows.
        if (choice.useVAD && request.vadModelPath)
            runVADWindows(request.samples, run.params, *request.vadModelPath, state);
        else
            runSinglePass(request.samples, run.params, state);
    } catch (const std::exception& error) {
        // The exception ends here and control falls through to the normal end of the run. Segments
        // collected before it stay readable, beside the failure flag and the needsAttention
        // result.
        logLine(u"Virevid", u"transcription stopped: "_s + QString::fromUtf8(error.what()));
        markFailed();
        changeReceipt([](VirevidExecutionReceipt& receipt) { receipt.result.terminal = ResultTerminal::needsAttention; });
    }
    runtime.virevid_print_timings(model);
    m_services.metalBreaker.recordVirevidMetalCleanRun();
    // Cancels the state this run picked up at its start, not whatever m_callbackState holds by
    // now, so a callback installed for the next run is left alone. This happens even when the run
    // emitted no segments.
    if (callback)
        callback->cancel();

    finishRun(run, operation);
    return route;
}

// Starts from the library's defaults for the chosen sampling strategy and overrides fields on top.
// The settings made only without "fast" (temperature step, token limit, beam search) leave the
// defaults in place for a fast run.
void VirevidContext::makeFullParams(RunParameters& run, const QString& mode, qint64 sampleCount, int threads,
                                    const QString& language, const QString& fittedPrompt) {
    VirevidRuntime& runtime = m_services.runtime;
    const bool fast = mode == u"fast";
    VirevidFullParams params =
        runtime.virevid_full_default_params(fast ? VIREVID_SAMPLING_GREEDY : VIREVID_SAMPLING_BEAM_SEARCH);
    params.n_threads = threads;
    params.n_max_text_ctx = 16384;
    params.offset_ms = 0;
    params.translate = false;
    params.no_context = true;

    // A clip of 80000 samples (5.0 s) becomes one segment; with a vocabulary prompt on a model
    // with 4 text layers it does not. At 160000 samples the library segments by itself in either
    // case. A layer count below 1 does not count as shallow and leaves the single segment on.
    const double seconds = static_cast<double>(sampleCount) / kSampleRate;
    bool singleSegment = false;
    if (seconds < kShortClipSeconds) {
        singleSegment = true;
        if (!fittedPrompt.isEmpty()) {
            const int layers = runtime.virevid_model_n_text_layer(m_model->context());
            if (layers >= 1 && layers <= kShallowDecoderLayers) {
                singleSegment = false;
                logLine(u"Virevid", u"short clip (%1s) on Turbo with vocabulary: single_segment off"_s.arg(
                                        QString::asprintf("%.1f", seconds)));
            }
        }
    }
    params.single_segment = singleSegment;

    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = true;
    params.print_timestamps = true;
    // The parameters point into the strings owned by `run`, so these must be assigned before
    // c_str() is taken and stay unchanged until the library returns. An empty prompt is passed as
    // null.
    run.m_prompt = fittedPrompt.toStdString();
    params.initial_prompt = run.m_prompt.empty() ? nullptr : run.m_prompt.c_str();
    run.m_language = language.toStdString();
    params.language = run.m_language.c_str();
    params.suppress_blank = true;
    params.suppress_nst = !fast;
    params.temperature = 0.0f;
    if (!fast)
        params.temperature_inc = 0.2f;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = fast ? 0.6f : 0.7f;
    if (!fast) {
        params.max_tokens = 128;
        params.beam_search.beam_size = 5;
        params.beam_search.patience = -1.0f;
    }
    // The library gets a raw pointer to the ledger, which is a member of this object and so
    // outlives the run.
    params.abort_callback = &VirevidAbortLedger::abortCallback;
    params.abort_callback_user_data = &m_abortState;
    run.params = params;
}

void VirevidContext::runSinglePass(const VirevidAudioSamples& samples, const VirevidFullParams& params,
                                   VirevidCppState* state) {
    setCallbackWindow(0, 0);
    changeReceipt([](VirevidExecutionReceipt& receipt) { receipt.expectedWindowCount = 1; });
    const std::span<const float> all = samples.samples();
    const int rc = m_services.runtime.virevid_full_with_state(m_model->context(), state, params, all.data(),
                                                              static_cast<int>(all.size()));
    // Read after the library returns, because an abort outranks the return code: with one
    // requested, even a nonzero code counts as cancelled and the segments so far are kept. Without
    // an abort, code 0 with 3 segments gives succeeded and complete, code 0 with none gives empty
    // and noSpeech, and a nonzero code gives failed and needsAttention.
    const bool aborted = m_abortState.isAbortRequested();

    VirevidWindowReceipt window;
    window.windowID = VirevidWindowReceipt::windowIDForIndex(0);
    window.startSample = 0;
    window.endSample = samples.count();
    window.attempt = 1;
    window.backendRC = rc;
    ResultTerminal result = ResultTerminal::needsAttention;
    if (rc == 0 || aborted) {
        qsizetype added = 0;
        collectSegments(state, 0, added, window.outputFingerprint);
        window.segmentCount = added;
        window.terminal = aborted ? WindowTerminal::cancelled : added == 0 ? WindowTerminal::empty
                                                                           : WindowTerminal::succeeded;
        result = aborted ? ResultTerminal::cancelledPartial : added == 0 ? ResultTerminal::noSpeech
                                                                         : ResultTerminal::complete;
    } else {
        // What the library produced before it failed is not trusted.
        markFailed();
        window.terminal = WindowTerminal::failed;
        window.segmentCount = 0;
    }
    // The window and the run's result are stored in one locked change, so a reader never sees this
    // window without its result.
    changeReceipt([&window, result](VirevidExecutionReceipt& receipt) {
        receipt.windows.push_back(window);
        receipt.result.terminal = result;
    });
}

// Undoes what the start of the decoding set up; `operation` must be the number begin() returned.
// The parameter pointers become null before their strings are cleared, so they never point at
// changed text. The sentinel is cleared last, once the library work is over.
void VirevidContext::finishRun(RunParameters& run, quint64 operation) {
    run.params.language = nullptr;
    run.params.initial_prompt = nullptr;
    run.m_language.clear();
    run.m_prompt.clear();
    m_isTranscribing = false;
    m_abortState.finish(operation);
    setCallbackWindow(0, 0);
    m_services.metalBreaker.clearVirevidMetalSentinel();
}

bool VirevidContext::lastTranscriptionFailed() const {
    std::lock_guard lock(m_runLock);
    return m_lastTranscriptionFailed;
}

quint64 VirevidContext::executionGeneration() const {
    std::lock_guard lock(m_runLock);
    return m_executionGeneration;
}

std::optional<VirevidExecutionReceipt> VirevidContext::lastExecutionReceipt() const {
    std::lock_guard lock(m_runLock);
    return m_lastExecutionReceipt;
}

std::vector<AccumulatedSegment> VirevidContext::accumulatedSegments() const {
    std::lock_guard lock(m_runLock);
    return m_accumulatedSegments;
}

// Formats a copy of the segments taken under the lock, so building the text holds up neither the
// run nor other readers.
QString VirevidContext::transcriptionText() const {
    return VirevidTranscriptText::transcriptionText(accumulatedSegments());
}

QString VirevidContext::timestampedTranscriptionText() const {
    return VirevidTranscriptText::timestampedTranscriptionText(accumulatedSegments());
}

void VirevidContext::setSegmentCallback(VirevidSegmentCallback callback) {
    // The new state is made before the lock is taken. A run already under way keeps the state it
    // picked up at its start.
    std::shared_ptr<VirevidSegmentCallbackState> state =
        VirevidSegmentCallbackState::make(m_services.runtime, std::move(callback), m_services.mainThreadHeartbeat);
    std::lock_guard lock(m_runLock);
    m_callbackState = std::move(state);
}

void VirevidContext::clearSegmentCallback() {
    std::shared_ptr<VirevidSegmentCallbackState> old;
    {
        std::lock_guard lock(m_runLock);
        // Only the pointer swap happens under the lock; clearCallback() runs after it is released.
        // Dropping the pointer alone would not be enough, because a running transcription holds
        // its own reference to the state.
        old = std::exchange(m_callbackState, nullptr);
    }
    if (old)
        old->clearCallback();
}

std::shared_ptr<VirevidSegmentCallbackState> VirevidContext::callbackState() const {
    std::lock_guard lock(m_runLock);
    return m_callbackState;
}

void VirevidContext::setCallbackWindow(qint64 offsetMs10, int baseSegmentIndex) {
    if (const std::shared_ptr<VirevidSegmentCallbackState> state = callbackState())
        state->setWindow(offsetMs10, baseSegmentIndex);
}

// Appends the state's segments to those already collected and reports only the new ones. With 4
// segments before and 7 after, `added` is 3 and the fingerprint covers the range from 4 to 7. The
// lock is held throughout, so the receipt is read directly: lastExecutionReceipt() would lock
// again.
void VirevidContext::collectSegments(VirevidCppState* state, qint64 offsetMs10, qsizetype& added,
                                     std::optional<QString>& fingerprint) {
    std::lock_guard lock(m_runLock);
    const auto before = static_cast<qsizetype>(m_accumulatedSegments.size());
    VirevidSegments::collectSegments(m_services.runtime, state, offsetMs10, m_accumulatedSegments);
    const auto after = static_cast<qsizetype>(m_accumulatedSegments.size());
    added = after - before;
    const QUuid operationID = m_lastExecutionReceipt ? m_lastExecutionReceipt->operationID : QUuid::createUuid();
    fingerprint = VirevidSegments::outputFingerprint(m_accumulatedSegments, before, after, operationID);
}

// `change` runs with m_runLock held, so it must not call a method that takes that lock, such as
// markFailed() or accumulatedSegments(). Before the first run there is no receipt and the change
// is dropped.
void VirevidContext::changeReceipt(const std::function<void(VirevidExecutionReceipt&)>& change) {
    std::lock_guard lock(m_runLock);
    if (m_lastExecutionReceipt)
        change(*m_lastExecutionReceipt);
}

void VirevidContext::markFailed() {
    std::lock_guard lock(m_runLock);
    m_lastTranscriptionFailed = true;
}
