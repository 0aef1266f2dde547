/*
 * Tests the language decisions of a run in the order in which they build on each other: settling
 * the language, replacing Cantonese where the model lacks its token, and choosing between
 * voice-activity windows and a single pass. The first step works on a runtime state whose mel must
 * be there before the detection; the second changes the route it is given; the third needs only
 * the language, the setting and the length. Most of this runs against the fake runtime alone,
 * while the last tests load an engine object to check its thread counts and its own detection.
 */
#include "recognition/virevid/VirevidLanguageSteps.h"

#include "VirevidEngineFixture.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/virevid/VirevidAudioSamples.h"
#include "recognition/virevid/VirevidContext.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>
#include <ostream>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// The printers stand in the global namespace, outside the unnamed one below, because GoogleTest
// looks them up by the type of the value.
void PrintTo(const VirevidLanguageRoute& value, std::ostream* os) {
    // Quotes mark a value that is present, so an empty text can be told from an absent one,
    // printed as a dash.
    auto text = [](const std::optional<QString>& s) { return s ? '"' + s->toStdString() + '"' : std::string("-"); };
    *os << "{requested \"" << value.requestedLanguage.toStdString() << "\", effective \""
        << value.effectiveLanguage.toStdString() << "\", detected " << text(value.detectedLanguage) << " at "
        << (value.detectionConfidence ? std::to_string(*value.detectionConfidence) : std::string("-")) << ", reason "
        << text(value.fallbackReason) << '}';
}

void PrintTo(const VirevidLanguageSteps::Settlement& value, std::ostream* os) {
    PrintTo(value.route, os);
    *os << (value.runFails ? " (run fails)" : "");
}

void PrintTo(const VirevidLanguageSteps::SegmentationChoice& value, std::ostream* os) {
    *os << "{vad " << (value.useVAD ? "on" : "off") << ", segmentation "
        << (value.segmentation ? value.segmentation->toStdString() : std::string("unchanged")) << ", windows "
        << (value.expectedWindowCount ? std::to_string(*value.expectedWindowCount) : std::string("unchanged")) << '}';
}

namespace {

using Settlement = VirevidLanguageSteps::Settlement;

// The length decides the path through the code under test and the fake takes its answers from the
// script, so one constant value will do for every sample.
VirevidAudioSamples samplesOf(qint64 count) {
    return VirevidAudioSamples(std::vector<float>(static_cast<std::size_t>(count), 0.125f));
}

// The route of a run that leaves detection to the library: "auto" both requested and effective,
// nothing detected, and a reason that says why.
VirevidLanguageRoute autoRoute(std::optional<QString> reason) {
    return {u"auto"_s, u"auto"_s, std::nullopt, std::nullopt, std::move(reason)};
}

// Runs the language settlement on a fresh state of `runtime` and records
// what the runtime had been asked when the run was told library work starts.
struct Settling {
    // Each Settling makes a state of its own, so a mel from an earlier case cannot be mistaken for
    // this one's. The runtime is held by reference and has to outlive the object.
    explicit Settling(FakeVirevidRuntime& runtime) : runtime(runtime), state(runtime.makeState()) {}

    Settlement settle(const VirevidAudioSamples& samples, const QString& language = u"auto"_s, int runThreads = 8) {
        return VirevidLanguageSteps::settleLanguage(runtime, runtime.modelContext(), state, samples, language,
                                                    runThreads, [this] {
                                                        ++entered;
                                                        // A copy of the calls made so far. Counting alone
                                                        // would show that the callback ran, but not that it
                                                        // ran before the library's work.
                                                        callsWhenEntered = runtime.calls();
                                                    });
    }

    FakeVirevidRuntime& runtime;
    VirevidCppState* state;
    int entered = 0;
    QStringList callsWhenEntered;
};

} // namespace

// Below one second nothing reaches the library, so there is no library work
// for the run to cover with its sentinel either.
TEST(VirevidLanguageSteps, audioShorterThanASecondComputesNothing) {
    struct Case {
        qint64 samples;
        QString line;
    };
    // The limit is on samples, not on the printed seconds: at 16,000 a second, 15,999 samples are
    // 0.99994 s, which is too short although the line rounds it to 1.0.
    const Case cases[] = {
        {0, u"🌐 Language: audio too short for pre-detection (0.0s < 1.0s) — preserving native Auto (MQ-43)"_s},
        {8'000, u"🌐 Language: audio too short for pre-detection (0.5s < 1.0s) — preserving native Auto (MQ-43)"_s},
        {15'999, u"🌐 Language: audio too short for pre-detection (1.0s < 1.0s) — preserving native Auto (MQ-43)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        FakeVirevidRuntime runtime;
        Settling settling(runtime);
        LogCapture log;
        EXPECT_EQ(settling.settle(samplesOf(c.samples)), (Settlement {autoRoute(u"audio_too_short_native_auto"_s), false}));
        EXPECT_EQ(log.lines(), QStringList {c.line});
        // No call at all is allowed, not even a query about languages.
        EXPECT_TRUE(runtime.calls().isEmpty()) << runtime.calls().join(u' ').toStdString();
        EXPECT_EQ(settling.entered, 0);
    }
}

// A detected language is what the library decodes with, confident or not;
// the low-confidence one is flagged, never replaced by "auto". The mel is
// computed before the detection reads it, both on half the run's threads,
// and the run hears of the library work before either.
TEST(VirevidLanguageSteps, aDetectedLanguageDecidesTheRun) {
    struct Case {
        std::vector<std::pair<std::string, float>> table;
        QString code;
        float probability;
        std::optional<QString> reason;
        QString line;
    };
    // The fake's table gives each language its probability. 0.5 is still confident and 0.42 is
    // not. In the last row the most likely language stands in the middle, so taking the first
    // entry would give "fr" instead of "de".
    const Case cases[] = {
        {{{"en", 0.9f}, {"de", 0.05f}}, u"en"_s, 0.9f, std::nullopt,
         u"🌐 Language: confident detection — 'en' at 90.0%"_s},
        {{{"en", 0.5f}, {"fr", 0.3f}}, u"en"_s, 0.5f, std::nullopt,
         u"🌐 Language: confident detection — 'en' at 50.0%"_s},
        {{{"en", 0.42f}, {"nl", 0.4f}}, u"en"_s, 0.42f, u"low_confidence_detected_language"_s,
         u"🌐 Language: low-confidence detection kept — 'en' at 42.0% (< 0.5); locale is not used as a tie-breaker (MQ-43)"_s},
        {{{"fr", 0.2f}, {"de", 0.3f}, {"en", 0.25f}}, u"de"_s, 0.3f, u"low_confidence_detected_language"_s,
         u"🌐 Language: low-confidence detection kept — 'de' at 30.0% (< 0.5); locale is not used as a tie-breaker (MQ-43)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        FakeVirevidRuntime runtime;
        runtime.languageProbabilities = c.table;
        Settling settling(runtime);
        LogCapture log;
        // Exactly one second, the shortest input that gets a pre-detection.
        const VirevidAudioSamples samples = samplesOf(16'000);
        // The requested language stays "auto" in the route, while the effective and the detected
        // one both carry the code.
        EXPECT_EQ(settling.settle(samples, u"auto"_s, 8),
                  (Settlement {{u"auto"_s, c.code, c.code, c.probability, c.reason}, false}));
        EXPECT_EQ(log.lines(), QStringList {c.line});

        const std::vector<FakeVirevidRuntime::MelCall> mels = runtime.melCalls();
        ASSERT_EQ(mels.size(), 1u);
        EXPECT_EQ(mels[0].state, settling.state);
        // The same address means the samples are handed over in place, without a copy.
        EXPECT_EQ(mels[0].samples, samples.samples().data());
        EXPECT_EQ(mels[0].sampleCount, 16'000);
        // Half of the 8 threads given above.
        EXPECT_EQ(mels[0].threads, 4);
        const std::vector<FakeVirevidRuntime::DetectionCall> detections = runtime.detectionCalls();
        ASSERT_EQ(detections.size(), 1u);
        EXPECT_EQ(detections[0].state, settling.state);
        EXPECT_EQ(detections[0].offsetMs, 0);
        EXPECT_EQ(detections[0].threads, 4);
        // The detection saw the 16,000 samples of the mel, so it read the state that the mel call
        // had just filled.
        EXPECT_EQ(detections[0].melSampleCount, 16'000);

        EXPECT_EQ(settling.entered, 1);
        // The callback came once, and the mel call was not yet on the list.
        EXPECT_FALSE(settling.callsWhenEntered.contains(u"virevid_pcm_to_mel_with_state"_s));
    }
}

// Every way the pre-detection can fail short of the encoder leaves the
// library to detect the language itself, and says why in the route.
TEST(VirevidLanguageSteps, aFailedPreDetectionLeavesTheLibraryToDetect) {
    const QString detectionFailed =
        u"⚠️ Language: pre-detection FAILED (virevid_lang_auto_detect_with_state) — preserving native Auto (MQ-43)"_s;
    struct Case {
        const char* name;
        std::function<void(FakeVirevidRuntime&)> script;
        QString reason;
        QString line;
        std::size_t detections;
    };
    // The last column tells how far each failure gets. A failed mel or a maximum id of 0 or less
    // ends the step before the detection is called; an error code or an unusable id is known only
    // after one call.
    const Case cases[] = {
        {"mel fails", [](FakeVirevidRuntime& r) { r.melResult = -3; }, u"audio_loading_failed_native_auto"_s,
         u"⚠️ Language: pre-detection mel FAILED (virevid_pcm_to_mel_with_state = -3) — preserving native Auto (MQ-43)"_s,
         0},
        {"no languages", [](FakeVirevidRuntime& r) { r.languageMaxId = 0; }, u"detection_failed_native_auto"_s,
         detectionFailed, 0},
        {"negative max id", [](FakeVirevidRuntime& r) { r.languageMaxId = -1; }, u"detection_failed_native_auto"_s,
         detectionFailed, 0},
        {"detection error", [](FakeVirevidRuntime& r) { r.detectionResult = -1; }, u"detection_failed_native_auto"_s,
         detectionFailed, 1},
        {"decoder error", [](FakeVirevidRuntime& r) { r.detectionResult = -7; }, u"detection_failed_native_auto"_s,
         detectionFailed, 1},
        {"id past the max id", [](FakeVirevidRuntime& r) { r.detectionResult = 100; },
         u"detection_failed_native_auto"_s, detectionFailed, 1},
        {"id without a code",
         [](FakeVirevidRuntime& r) {
             // Raising the maximum to 120 puts 110 within the range, so this case fails on the
             // missing code and not on the range check that the case before it meets.
             r.languageMaxId = 120;
             r.detectionResult = 110;
         },
         u"detection_failed_native_auto"_s, detectionFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVirevidRuntime runtime;
        // Set before the script runs: without the fault this would be a confident "en", so the
        // failure comes from the scripted fault alone.
        runtime.languageProbabilities = {{"en", 0.9f}};
        c.script(runtime);
        Settling settling(runtime);
        LogCapture log;
        // Two seconds of audio, well over the limit, so the short-input rule cannot be the cause.
        EXPECT_EQ(settling.settle(samplesOf(32'000)), (Settlement {autoRoute(c.reason), false}));
        EXPECT_EQ(log.lines(), QStringList {c.line});
        // The mel is tried once in every case, the failing one included.
        EXPECT_EQ(runtime.melCalls().size(), 1u);
        EXPECT_EQ(runtime.detectionCalls().size(), c.detections);
    }
}

// The encoder failing during the detection fails the run: no native-Auto
// retry, whose encoder would fail the same way. The route is the one the run
// returns, and the mel and encoder work it did lay inside the run's bracket.
TEST(VirevidLanguageSteps, anEncoderFailureFailsTheRunWithoutNativeAuto) {
    FakeVirevidRuntime runtime;
    runtime.languageProbabilities = {{"en", 0.9f}};
    // The mel still succeeds; the failure appears only when the detection runs the encoder.
    runtime.failEncoder = true;
    Settling settling(runtime);
    LogCapture log;
    // The effective language stays "auto" in the route, but runFails is what counts: a caller that
    // looked at the language alone would start the decode.
    EXPECT_EQ(settling.settle(samplesOf(48'000)),
              (Settlement {autoRoute(u"language_detection_encoder_failed"_s), true}));
    EXPECT_EQ(log.lines(), QStringList {u"❌ Language: pre-detection ENCODER failed (virevid_lang_auto_detect_with_state = "
                                        u"-6) — failing this transcription, no native-Auto retry"_s});
    EXPECT_EQ(runtime.detectionCalls().size(), 1u);
    // The code of a language is not asked for, since there is no valid id to look up.
    EXPECT_FALSE(runtime.calls().contains(u"virevid_lang_str"_s));
    EXPECT_EQ(settling.entered, 1);
}

// A fixed language is used as asked, whatever the length: nothing is
// computed and nothing is logged.
TEST(VirevidLanguageSteps, aFixedLanguageRunsNoPreDetection) {
    // "Auto" with a capital letter counts as a fixed language: the comparison with "auto" is
    // exact, and the text goes through unchanged.
    for (const QString& language : {u"de"_s, u"yue"_s, u"Auto"_s}) {
        SCOPED_TRACE(language.toStdString());
        FakeVirevidRuntime runtime;
        Settling settling(runtime);
        LogCapture log;
        EXPECT_EQ(settling.settle(samplesOf(960'000), language),
                  (Settlement {{language, language, std::nullopt, std::nullopt, std::nullopt}, false}));
        EXPECT_TRUE(runtime.calls().isEmpty()) << runtime.calls().join(u' ').toStdString();
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(settling.entered, 0);
    }
}

// A mapped input is read lazily and may be hours long: the mel covers only
// its first 30 s. An array in memory is given whole.
TEST(VirevidLanguageSteps, theMelOfAMappedInputCoversItsFirstWindowOnly) {
    TempDir dir;
    struct Case {
        qint64 samples;
        bool mapped;
        int melSamples;
    };
    // 30 s are 480,000 samples, so 600,000 mapped ones are cut to that, exactly 480,000 are kept,
    // and a shorter file is taken as it is. The last row has the length of the first but lies in
    // memory, so the length alone does not cause the cut.
    const Case cases[] = {
        {600'000, true, 480'000},
        {480'000, true, 480'000},
        {20'000, true, 20'000},
        {600'000, false, 600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << (c.mapped ? " mapped" : " in memory"));
        std::optional<VirevidAudioSamples> samples;
        if (c.mapped) {
            const QString path = dir.file(u"normalized-%1.f32"_s.arg(c.samples));
            // Four bytes for each float: 600,000 samples make a file of 2,400,000 bytes.
            writeFileBytes(path, QByteArray(static_cast<qsizetype>(c.samples * 4), '\0'));
            samples = VirevidAudioSamples::loadMapped(path, c.samples);
        } else {
            samples = samplesOf(c.samples);
        }
        FakeVirevidRuntime runtime;
        runtime.languageProbabilities = {{"pt", 0.8f}};
        Settling settling(runtime);
        EXPECT_EQ(settling.settle(*samples).route.effectiveLanguage, u"pt"_s);
        const std::vector<FakeVirevidRuntime::MelCall> mels = runtime.melCalls();
        ASSERT_EQ(mels.size(), 1u);
        // The mel starts at the beginning of the mapping and reads from it directly; copying would
        // bring in the data that the mapping is meant to leave on disk.
        EXPECT_EQ(mels[0].samples, samples->samples().data());
        EXPECT_EQ(mels[0].sampleCount, c.melSamples);
    }
}

// Cantonese has a token only in models of 51,866 tokens or more; below that
// the library would decode with whatever token stands in its place, so a
// requested or detected "yue" becomes "zh", and that reason wins.
TEST(VirevidLanguageSteps, cantoneseFallsBackToMandarinWithoutItsToken) {
    const QString fallbackLine =
        u"🈶 Language 'yue' has no token in this model's 51865-entry vocabulary — transcribing as 'zh'"_s;
    struct Case {
        const char* name;
        VirevidLanguageRoute route;
        int vocabulary;
        VirevidLanguageRoute expected;
        bool logged;
    };
    // The two ways "yue" gets into a route: asked for by the caller, or found by the detection,
    // here with a low confidence that has already left a reason.
    const VirevidLanguageRoute requested {u"yue"_s, u"yue"_s, std::nullopt, std::nullopt, std::nullopt};
    const VirevidLanguageRoute detected {u"auto"_s, u"yue"_s, u"yue"_s, 0.3f, u"low_confidence_detected_language"_s};
    // One token decides: 51,865 lacks it, 51,866 has it. The replacement touches only the
    // effective language and the reason; what was requested, detected and measured stays. For the
    // detected row that means the low-confidence reason is overwritten. Other languages and "auto"
    // pass through even on the small vocabulary.
    const Case cases[] = {
        {"requested, one token short", requested, 51'865,
         {u"yue"_s, u"zh"_s, std::nullopt, std::nullopt, u"cantonese_token_unavailable_zh"_s}, true},
        {"requested, with its token", requested, 51'866, requested, false},
        {"detected, one token short", detected, 51'865,
         {u"auto"_s, u"zh"_s, u"yue"_s, 0.3f, u"cantonese_token_unavailable_zh"_s}, true},
        {"detected, with its token", detected, 51'866, detected, false},
        {"another language", {u"zh"_s, u"zh"_s, std::nullopt, std::nullopt, std::nullopt}, 51'865,
         {u"zh"_s, u"zh"_s, std::nullopt, std::nullopt, std::nullopt}, false},
        {"native auto", autoRoute(u"detection_failed_native_auto"_s), 51'865,
         autoRoute(u"detection_failed_native_auto"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVirevidRuntime runtime;
        runtime.vocabularySize = c.vocabulary;
        LogCapture log;
        // A copy, because the fallback changes the route it is given and the table is constant.
        VirevidLanguageRoute route = c.route;
        VirevidLanguageSteps::applyCantoneseFallback(runtime, runtime.modelContext(), route);
        EXPECT_EQ(route, c.expected);
        // A route that stays as it was must not log anything.
        EXPECT_EQ(log.lines(), c.logged ? QStringList {fallbackLine} : QStringList {});
    }
}

// The fake names "yue" on a small model as the library may; the run's
// language steps still decode it as "zh".
TEST(VirevidLanguageSteps, aDetectedCantoneseOnASmallModelIsDecodedAsMandarin) {
    FakeVirevidRuntime runtime;
    runtime.vocabularySize = 51'865;
    runtime.languageProbabilities = {{"yue", 0.7f}, {"zh", 0.2f}};
    Settling settling(runtime);
    // Not constant, since the next step rewrites its route. The order matters: the fallback looks
    // at the effective language, which is still unknown before the settlement.
    Settlement settlement = settling.settle(samplesOf(160'000));
    VirevidLanguageSteps::applyCantoneseFallback(runtime, runtime.modelContext(), settlement.route);
    // At 0.7 the detection was confident and left no reason, so the one here comes from the
    // fallback. The detected language remains "yue" for the record.
    EXPECT_EQ(settlement.route,
              (VirevidLanguageRoute {u"auto"_s, u"zh"_s, u"yue"_s, 0.7f, u"cantonese_token_unavailable_zh"_s}));
}

// With the language still "auto" each voice-activity window would detect its
// own language; an input of one native window or less is decoded in one
// pass instead, a longer one keeps its windows.
TEST(VirevidLanguageSteps, anAutomaticLanguageInputOfOneWindowIsDecodedInOnePass) {
    using Choice = VirevidLanguageSteps::SegmentationChoice;
    const QString singlePassLine =
        u"🌐 Language: VAD segmentation DISABLED for this run — native Auto would let every VAD window detect "
        u"independently (polyglot output). Input fits one native window, so decoding it as one single-pass Auto "
        u"(MQ-43)"_s;
    // Voice activity is turned off, the reason goes into the segmentation, and exactly one window
    // is expected. The two optional values are set only in this case; empty ones mean that the run
    // keeps what it had.
    const Choice singlePass {false, u"native_single_pass_auto_language_undetermined"_s, 1};
    struct Case {
        QString language;
        bool useVAD;
        qint64 samples;
        Choice expected;
        QStringList lines;
    };
    // The boundary is 480,000 samples, which still fit one window. One more sample keeps the
    // windows, although 480,001 / 16,000 prints as 30.0 s. No samples at all, a fixed language or
    // voice activity already off changes nothing and logs nothing.
    const Case cases[] = {
        {u"auto"_s, true, 480'000, singlePass, {singlePassLine}},
        {u"auto"_s, true, 1, singlePass, {singlePassLine}},
        {u"auto"_s, true, 480'001, {true, std::nullopt, std::nullopt},
         {u"⚠️ Language: native Auto with VAD on 30.0s input — too long for one native window, each VAD window "
          u"resolves Auto itself (MQ-43)"_s}},
        {u"auto"_s, true, 1'600'000, {true, std::nullopt, std::nullopt},
         {u"⚠️ Language: native Auto with VAD on 100.0s input — too long for one native window, each VAD window "
          u"resolves Auto itself (MQ-43)"_s}},
        {u"auto"_s, true, 0, {true, std::nullopt, std::nullopt}, {}},
        {u"de"_s, true, 100, {true, std::nullopt, std::nullopt}, {}},
        {u"de"_s, true, 10'000'000, {true, std::nullopt, std::nullopt}, {}},
        {u"auto"_s, false, 100, {false, std::nullopt, std::nullopt}, {}},
        {u"auto"_s, false, 480'001, {false, std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language.toStdString() << (c.useVAD ? " vad " : " no vad ") << c.samples);
        LogCapture log;
        EXPECT_EQ(VirevidLanguageSteps::applyAutomaticLanguageRule(c.language, c.useVAD, c.samples), c.expected);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

namespace {

// Uses a real engine object in place of the bare runtime, so that thread counts and state come
// from the object itself.
class VirevidContextLanguageTest : public VirevidEngineFixture {
protected:
    VirevidContextLanguageTest() {
        // With Core ML off the load checks no encoder folder and takes the ggml encoder, so the
        // table needs no digests and a model file is all that has to be on disk.
        os.coreMLEncoder = false;
        table = makeVirevidCoreMLEncoderFiles({});
    }

    std::unique_ptr<VirevidContext> makeContext(int logicalProcessors) {
        // The same services go to the load and to the object, so both work with this processor
        // count. They rest on the fixture's members, so the returned object must not outlive the
        // test.
        const VirevidContext::Services engine = services(logicalProcessors);
        const QString model = models.file(u"ggml-small.bin"_s);
        writeFileBytes(model, FakeVirevidRuntime::fixtureModelBytes());
        return std::make_unique<VirevidContext>(engine, VirevidContext::loadModel(engine, model));
    }
};

} // namespace

// A run leaves two logical processors free and takes at most 8 threads; the
// pre-detection takes half of those, at least one.
TEST_F(VirevidContextLanguageTest, preDetectionTakesHalfTheRunsThreads) {
    struct Case {
        int logicalProcessors;
        int runThreads;
        int preDetectionThreads;
    };
    // 1 - 2 would be negative and is raised to 1; 3 gives one thread, whose half rounds down to 0
    // and is raised to 1 as well; 6 gives 4 and 2; 10 reaches the limit of 8, and 16 stays there
    // although 14 would be free.
    const Case cases[] = {{1, 1, 1}, {3, 1, 1}, {4, 2, 1}, {6, 4, 2}, {10, 8, 4}, {16, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logicalProcessors);
        const std::unique_ptr<VirevidContext> engine = makeContext(c.logicalProcessors);
        EXPECT_EQ(engine->runThreads(), c.runThreads);
        // The runtime belongs to the fixture and remembers the mels of earlier cases, so the new
        // one is checked by the growth of the list and read from its end.
        const std::size_t before = runtime.melCalls().size();
        VirevidLanguageSteps::settleLanguage(runtime, engine->context(), engine->state(), samplesOf(16'000),
                                             u"auto"_s, engine->runThreads());
        const std::vector<FakeVirevidRuntime::MelCall> mels = runtime.melCalls();
        ASSERT_EQ(mels.size(), before + 1);
        // Every case has its own engine object, so the mel has to go into the state of this one.
        EXPECT_EQ(mels.back().state, engine->state());
        EXPECT_EQ(mels.back().threads, c.preDetectionThreads);
        EXPECT_EQ(runtime.detectionCalls().back().threads, c.preDetectionThreads);
    }
}

// The engine object's detection reads the mel already in its own state and
// computes none itself.
TEST_F(VirevidContextLanguageTest, detectLanguageReadsTheMelInItsOwnState) {
    const std::unique_ptr<VirevidContext> engine = makeContext(8);
    runtime.languageProbabilities = {{"sv", 0.75f}, {"no", 0.2f}};
    // No mel has been computed in this state yet, so the detection fails although the table names
    // a likely language.
    EXPECT_EQ(engine->detectLanguage(3), VirevidLanguagePreDetection::detectionFailed());

    const std::vector<float> samples(32'000, 0.25f);
    // The test fills the engine's state itself, in the place of the run's mel step.
    ASSERT_EQ(runtime.virevid_pcm_to_mel_with_state(engine->context(), engine->state(), samples.data(), 32'000, 3), 0);
    // The same call now succeeds; the mel in the state is all that has changed.
    EXPECT_EQ(engine->detectLanguage(3), VirevidLanguagePreDetection::detected(u"sv"_s, 0.75f));
    const std::vector<FakeVirevidRuntime::DetectionCall> detections = runtime.detectionCalls();
    // The failed attempt counts too: it reached the runtime, which turned it down. The second
    // entry is therefore the successful one.
    ASSERT_EQ(detections.size(), 2u);
    EXPECT_EQ(detections[1].state, engine->state());
    EXPECT_EQ(detections[1].threads, 3);
    // The single mel is the one the test made, so neither detection computed its own.
    EXPECT_EQ(runtime.melCalls().size(), 1u);
}
