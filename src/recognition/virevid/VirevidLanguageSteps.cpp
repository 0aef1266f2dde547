/*
 * Settles which language code a run decodes with and whether voice activity may split it.
 * settleLanguage passes a fixed code through, or runs preDetect, which computes the mel into the
 * caller's state and has detectLanguage work from there; the outcome is then logged and resolved
 * into a route. applyCantoneseFallback edits that route in place, and applyAutomaticLanguageRule
 * works on an effective language code. These steps keep nothing between calls: the mel lives in
 * the caller's state and the decisions in the returned values.
 */
#include "recognition/virevid/VirevidLanguageSteps.h"

#include "core/Log.h"
#include "recognition/virevid/VirevidAudioSamples.h"
#include "runtimes/virevid/VirevidRuntime.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr float kMinimumPreDetectionSeconds = 1.0f;
// The library's result when the encoder fails.
constexpr int kEncoderFailedRC = -6;

constexpr QStringView kAuto = u"auto";
constexpr QStringView kCantonese = u"yue";
constexpr QStringView kMandarin = u"zh";

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// Sample count over 16,000, so 8,000 samples give 0.5 s.
float durationSeconds(qint64 sampleCount) {
    return static_cast<float>(sampleCount) / static_cast<float>(VirevidLanguageSteps::kSampleRate);
}

// Takes a fraction, not a percentage: 0.873 becomes "87.3%".
QString percentage(float probability) {
    return oneDecimal(probability * 100.0f) + u'%';
}

void logPreDetection(const VirevidLanguagePreDetection& outcome, float threshold, float duration) {
    using Kind = VirevidLanguagePreDetection::Kind;
    switch (outcome.kind) {
    case Kind::detected:
        if (outcome.probability >= threshold)
            logLine(u"🌐 Language: confident detection — '"_s + outcome.language + u"' at "_s +
                    percentage(outcome.probability));
        else
            logLine(u"🌐 Language: low-confidence detection kept — '"_s + outcome.language + u"' at "_s +
                    percentage(outcome.probability) + u" (< "_s + oneDecimal(threshold) +
                    u"); locale is not used as a tie-breaker (MQ-43)"_s);
        return;
    case Kind::tooShort:
        logLine(u"🌐 Language: audio too short for pre-detection ("_s + oneDecimal(duration) + u"s < "_s +
                oneDecimal(kMinimumPreDetectionSeconds) + u"s) — preserving native Auto (MQ-43)"_s);
        return;
    case Kind::melFailed:
        logLine(u"⚠️ Language: pre-detection mel FAILED (virevid_pcm_to_mel_with_state = "_s +
                QString::number(outcome.rc) + u") — preserving native Auto (MQ-43)"_s);
        return;
    case Kind::detectionFailed:
        logLine(u"⚠️ Language: pre-detection FAILED (virevid_lang_auto_detect_with_state) — preserving native Auto "
                u"(MQ-43)"_s);
        return;
    case Kind::encoderFailed:
        logLine(u"❌ Language: pre-detection ENCODER failed (virevid_lang_auto_detect_with_state = -6) — failing this "
                u"transcription, no native-Auto retry"_s);
        return;
    }
}

} // namespace

int VirevidLanguageSteps::preDetectionThreads(int runThreads) {
    // 8 threads give 4; 1 gives 1, since 1 / 2 is 0 in integer division, and a zero or negative
    // count is raised to 1 as well.
    return std::max(1, runThreads / 2);
}

VirevidLanguagePreDetection VirevidLanguageSteps::detectLanguage(VirevidRuntime& runtime, VirevidCppContext* context,
                                                                 VirevidCppState* state, int threads) {
    const int maxId = runtime.virevid_lang_max_id();
    if (maxId <= 0)
        return VirevidLanguagePreDetection::detectionFailed();
    // Ids run from 0 to maxId inclusive, hence the extra slot: a maxId of 99 needs 100 values for
    // index 99 to exist.
    std::vector<float> probabilities(static_cast<std::size_t>(maxId) + 1, 0.0f);
    const int id = runtime.virevid_lang_auto_detect_with_state(context, state, 0, threads, probabilities.data());
    // Has to come before the range check below, which would turn -6 into detectionFailed and let
    // the run go on with "auto" instead of ending it.
    if (id == kEncoderFailedRC)
        return VirevidLanguagePreDetection::encoderFailed();
    // Protects the index into probabilities at the end as well as the name lookup.
    if (id < 0 || id > maxId)
        return VirevidLanguagePreDetection::detectionFailed();
    const char* code = runtime.virevid_lang_str(id);
    if (!code || *code == '\0')
        return VirevidLanguagePreDetection::detectionFailed();
    return VirevidLanguagePreDetection::detected(QString::fromUtf8(code), probabilities[static_cast<std::size_t>(id)]);
}

VirevidLanguagePreDetection VirevidLanguageSteps::preDetect(VirevidRuntime& runtime, VirevidCppContext* context,
                                                            VirevidCppState* state,
                                                            const VirevidAudioSamples& samples, int runThreads,
                                                            const std::function<void()>& enteringLibrary) {
    // 16,000 samples are exactly 1.0 s and go on; 15,999 stop here, before enteringLibrary is
    // called.
    if (durationSeconds(samples.count()) < kMinimumPreDetectionSeconds)
        return VirevidLanguagePreDetection::tooShort();
    const int threads = preDetectionThreads(runThreads);
    // A mapped input can be hours long and is read lazily: the detection
    // only looks at the first window, so only that much is paged in.
    const qint64 melSamples = samples.storage() == VirevidAudioSamples::Storage::mapped
                                  ? std::min(samples.count(), kNativeWindowSamples)
                                  : samples.count();
    // The default argument is an empty std::function, and calling an empty one throws
    // std::bad_function_call.
    if (enteringLibrary)
        enteringLibrary();
    // Leaves the mel in `state` for detectLanguage, so both calls need the same state and this
    // order. A non-zero result ends the pre-detection, so that no language is read from a mel that
    // was not computed.
    const int rc = runtime.virevid_pcm_to_mel_with_state(context, state, samples.samples().data(),
                                                         static_cast<int>(melSamples), threads);
    if (rc != 0)
        return VirevidLanguagePreDetection::melFailed(rc);
    return detectLanguage(runtime, context, state, threads);
}

VirevidLanguageSteps::Settlement VirevidLanguageSteps::settleLanguage(
    VirevidRuntime& runtime, VirevidCppContext* context, VirevidCppState* state, const VirevidAudioSamples& samples,
    const QString& requestedLanguage, int runThreads, const std::function<void()>& enteringLibrary) {
    // An exact, case-sensitive comparison. Any code other than "auto" becomes both the requested
    // and the effective language, with no library call, no log line and no fallback reason.
    if (requestedLanguage != kAuto)
        return {{requestedLanguage, requestedLanguage, std::nullopt, std::nullopt, std::nullopt}, false};

    const VirevidLanguagePreDetection outcome =
        preDetect(runtime, context, state, samples, runThreads, enteringLibrary);
    const float threshold = kVirevidLanguageConfidenceThreshold;
    logPreDetection(outcome, threshold, durationSeconds(samples.count()));
    const VirevidLanguageResolution resolution = resolveVirevidLanguageRoute(outcome, threshold);

    Settlement settlement;
    settlement.runFails = resolution.runFails;
    settlement.route.requestedLanguage = requestedLanguage;
    settlement.route.effectiveLanguage = resolution.effectiveLanguage;
    settlement.route.fallbackReason = resolution.fallbackReason;
    // A low-confidence detection is recorded too: "de" at 0.3 gives "de" as effective and detected
    // language, a confidence of 0.3 and a fallback reason. Every other outcome leaves both fields
    // absent.
    if (outcome.kind == VirevidLanguagePreDetection::Kind::detected) {
        settlement.route.detectedLanguage = outcome.language;
        settlement.route.detectionConfidence = outcome.probability;
    }
    return settlement;
}

void VirevidLanguageSteps::applyCantoneseFallback(VirevidRuntime& runtime, VirevidCppContext* context,
                                                  VirevidLanguageRoute& route) {
    if (route.effectiveLanguage != kCantonese)
        return;
    const int vocabularySize = runtime.virevid_model_n_vocab(context);
    // A vocabulary of 51,866 entries keeps "yue"; 51,865 switches to "zh".
    if (vocabularySize >= kCantoneseVocabularySize)
        return;
    // Only the effective language and the reason change, so requestedLanguage and detectedLanguage
    // still show where "yue" came from.
    route.effectiveLanguage = kMandarin.toString();
    route.fallbackReason = u"cantonese_token_unavailable_zh"_s;
    logLine(u"🈶 Language '"_s + kCantonese.toString() + u"' has no token in this model's "_s +
            QString::number(vocabularySize) + u"-entry vocabulary — transcribing as '"_s + kMandarin.toString() +
            u'\'');
}

VirevidLanguageSteps::SegmentationChoice VirevidLanguageSteps::applyAutomaticLanguageRule(
    const QString& effectiveLanguage, bool useVAD, qint64 sampleCount) {
    // Without VAD, with a settled language or with no samples there is nothing to decide: useVAD
    // goes back as it came, and the empty segmentation tells the caller that the rule did not step
    // in.
    if (!useVAD || effectiveLanguage != kAuto || sampleCount <= 0)
        return {useVAD, std::nullopt, std::nullopt};
    // The limit is inclusive: 480,000 samples, exactly 30 s, are decoded in one pass, while
    // 480,001 keep their VAD windows.
    if (sampleCount <= kNativeWindowSamples) {
        logLine(u"🌐 Language: VAD segmentation DISABLED for this run — native Auto would let every VAD window detect "
                u"independently (polyglot output). Input fits one native window, so decoding it as one single-pass "
                u"Auto (MQ-43)"_s);
        return {false, u"native_single_pass_auto_language_undetermined"_s, 1};
    }
    logLine(u"⚠️ Language: native Auto with VAD on "_s + oneDecimal(durationSeconds(sampleCount)) +
            u"s input — too long for one native window, each VAD window resolves Auto itself (MQ-43)"_s);
    return {true, std::nullopt, std::nullopt};
}
