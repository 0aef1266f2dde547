#pragma once

#include "recognition/virevid/VirevidLanguageRoute.h"

#include <QString>

#include <functional>
#include <optional>

class VirevidAudioSamples;
class VirevidRuntime;
struct VirevidCppContext;
struct VirevidCppState;

// The language steps of a Virevid run, in the order the run takes them: the
// language is settled (for "auto" by one pre-detection over the first 30 s,
// used for the whole input), Cantonese falls back to Mandarin on models
// without its token, and an automatic-language input that fits one native
// window is decoded in one pass. Each step writes its own log lines.
//
// Blocking calls into the library; they run in the engine object's turn,
// which owns the state the mel is computed into.
struct VirevidLanguageSteps {
    static constexpr int kSampleRate = 16'000;
    // One native window of the library: 30 s.
    static constexpr qint64 kNativeWindowSamples = 480'000;
    // The smallest vocabulary with a token for Cantonese.
    static constexpr int kCantoneseVocabularySize = 51'866;

    // Half the run's threads, at least one.
    static int preDetectionThreads(int runThreads);

    // Names the language of the mel already in `state`, with its
    // probability, or why it could not.
    static VirevidLanguagePreDetection detectLanguage(VirevidRuntime& runtime, VirevidCppContext* context,
                                                      VirevidCppState* state, int threads);

    // The automatic-language pre-detection: nothing below one second, else
    // the mel of the samples (a mapped input only up to its first 30 s) and
    // the detection, on preDetectionThreads(runThreads). Logs nothing.
    //
    // `enteringLibrary` runs once, right before the first library call, and
    // never when nothing is computed: the mel and the encoder are library
    // work that can crash the process, so the run writes and synchronises its
    // in-flight sentinel there, and the sentinel covers them too.
    static VirevidLanguagePreDetection preDetect(VirevidRuntime& runtime, VirevidCppContext* context,
                                                 VirevidCppState* state, const VirevidAudioSamples& samples,
                                                 int runThreads, const std::function<void()>& enteringLibrary = {});

    struct Settlement {
        VirevidLanguageRoute route;
        // The pre-detection's encoder failed: the run ends before decoding,
        // without the library's own detection. `route` is then what it
        // returns.
        bool runFails = false;

        bool operator==(const Settlement&) const = default;
    };

    // A fixed code is taken as it is; "auto" is pre-detected and resolved
    // with the confidence threshold, with the outcome's log line.
    static Settlement settleLanguage(VirevidRuntime& runtime, VirevidCppContext* context, VirevidCppState* state,
                                     const VirevidAudioSamples& samples, const QString& requestedLanguage,
                                     int runThreads, const std::function<void()>& enteringLibrary = {});

    // An effective "yue" becomes "zh" on a model without a Cantonese token,
    // whether it was asked for or detected; this reason replaces any other.
    static void applyCantoneseFallback(VirevidRuntime& runtime, VirevidCppContext* context,
                                       VirevidLanguageRoute& route);

    struct SegmentationChoice {
        bool useVAD = false;
        // Set when the rule changed the run's segmentation, with the
        // receipt's expected window count.
        std::optional<QString> segmentation;
        std::optional<int> expectedWindowCount;

        bool operator==(const SegmentationChoice&) const = default;
    };

    // With the language still "auto" the library detects it in every window
    // it decodes, so separate voice-activity windows of one recording could
    // come out in different languages. An input of one native window or
    // less is therefore decoded in one pass; a longer one keeps its windows.
    static SegmentationChoice applyAutomaticLanguageRule(const QString& effectiveLanguage, bool useVAD,
                                                         qint64 sampleCount);
};
