/*
 * Checks how a run with voice-activity detection cuts its input into decode windows and what it
 * records about that. Each test scripts the fake runtime's detections or decodes, runs a
 * transcription through the fixture and then reads the receipt, the engine's state or the
 * runtime's recorded calls. Detected speech is merged into windows; when none is found, a second
 * query with a lower minimum duration may still yield one; when the detector itself fails, only
 * short input is decoded. Loops that script decodes clear them at the end of each pass, because
 * new ones are appended.
 */
#include "VirevidRunFixture.h"

#include "models/ModelInstallWork.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Rescue = VirevidRescueReceipt;
using Speech = std::vector<std::pair<float, float>>;

// Seconds on the detector's clock (10 ms units).
std::pair<float, float> speech(double from, double to) {
    // The detector reports times in 10 ms units, each 160 samples at 16 kHz: speech(13, 23) is
    // {1300, 2300}.
    return {static_cast<float>(from * 100.0), static_cast<float>(to * 100.0)};
}

qint64 at(double seconds) {
    return static_cast<qint64>(seconds * 16'000.0);
}

// Adds a detector model file and the expected-receipt builders to the run fixture. The file's
// bytes matter for the digest: the tests compare it with a SHA-256 over the same bytes.
class VirevidVADWindowsTest : public VirevidRunFixture {
protected:
    void SetUp() override {
        VirevidRunFixture::SetUp();
        vadPath = models.path() + u"/ggml-silero-v5.1.2.bin"_s;
        writeFileBytes(vadPath, QByteArray("silero weights"));
    }

    // The language defaults to a fixed one because automatic language sends short input down a
    // single pass that does not ask the detector.
    VirevidLanguageRoute transcribeWithVAD(double duration, const QString& language = u"en"_s) {
        Run run;
        run.language = language;
        run.useVAD = true;
        run.vadModelPath = vadPath;
        return transcribe(seconds(duration), run);
    }

    // One decoded segment per window, so that every window adds one.
    void decodeEachWindowAs(int windows) {
        // Times are relative to the window, so each one scripts 0 to 50. Entries are appended in
        // window order, and a test can then change the one at index i before the run.
        for (int i = 0; i < windows; ++i)
            runtime.decodes.push_back({{{" w" + std::to_string(i), 0, 50}}, 0, {}, {}});
    }

    // Covered samples are the sum of the window lengths without the gaps: windows of 0 to 10 s and
    // 15 to 25 s cover 320,000. The bracket fields keep their defaults, so comparing whole
    // receipts also shows that no probe was recorded.
    VirevidDetectorReceipt detector(qint64 rawSegments, const std::vector<VirevidWindowReceipt>& windows) const {
        VirevidDetectorReceipt made;
        made.vadModelSHA256 =
            QString::fromLatin1(QCryptographicHash::hash("silero weights", QCryptographicHash::Sha256).toHex());
        made.rawSegmentCount = rawSegments;
        made.mergedWindowCount = static_cast<qint64>(windows.size());
        for (const VirevidWindowReceipt& window : windows)
            made.coveredSamples += window.endSample - window.startSample;
        return made;
    }

    // The windows as they must be stored, each with one decoded segment.
    std::vector<VirevidWindowReceipt> decoded(const std::vector<std::pair<qint64, qint64>>& ranges) const {
        std::vector<VirevidWindowReceipt> made;
        for (qsizetype i = 0; i < static_cast<qsizetype>(ranges.size()); ++i) {
            // With one segment per window, window i owns the range i to i + 1, and its fingerprint
            // covers that segment alone.
            VirevidWindowReceipt w =
                window(i, ranges[static_cast<std::size_t>(i)].first, ranges[static_cast<std::size_t>(i)].second,
                       WindowTerminal::succeeded, 0, 1);
            w.outputFingerprint = fingerprint(i, i + 1);
            made.push_back(w);
        }
        return made;
    }

    QString vadPath;
};

TEST_F(VirevidVADWindowsTest, speechIsMergedIntoWindowsOfAtMost28Seconds) {
    struct Case {
        const char* name;
        double duration;
        Speech detected;
        std::vector<std::pair<qint64, qint64>> windows;
    };
    // Two rules decide a merge: the gap may be at most 4 s, and the joined window at most 28 s. In
    // the fourth case 0 to 26 s fits, but taking in 28 to 33 s would make 33 s, so a new window
    // starts in spite of the 2 s gap. The last case begins with 1.0 to 1.0999375 s, which is
    // samples 16,000 to 17,599, one short of the 1,600 needed.
    const Case cases[] = {
        {"3 s apart: one window", 40, {speech(0, 10), speech(13, 23)}, {{0, at(23)}}},
        {"5 s apart: two windows", 40, {speech(0, 10), speech(15, 25)}, {{0, at(10)}, {at(15), at(25)}}},
        {"exactly 4 s apart: merged", 40, {speech(1, 5), speech(9, 12)}, {{at(1), at(12)}}},
        {"2 s apart but past 28 s in all",
         60,
         {speech(0, 12), speech(14, 26), speech(28, 33)},
         {{0, at(26)}, {at(28), at(33)}}},
        {"a window past the input ends at its last sample", 40, {speech(35, 45)}, {{at(35), at(40)}}},
        {"1,599 samples are dropped, 1,600 kept",
         40,
         {speech(1.0, 1.0999375), speech(10.0, 10.1)},
         {{at(10.0), at(10.1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        // Results are keyed by the query's minimum speech length in ms; 250 is the first query.
        runtime.speechByMinSpeechMs = {{250, c.detected}};
        decodeEachWindowAs(static_cast<int>(c.windows.size()));
        transcribeWithVAD(c.duration);

        const std::vector<VirevidWindowReceipt> windows = decoded(c.windows);
        VirevidExecutionReceipt expected;
        // The operation ID is copied from the actual receipt, so the comparison tests the other
        // fields only.
        const VirevidExecutionReceipt got = receipt();
        expected.operationID = got.operationID;
        expected.generation = 1;
        expected.inputSampleCount = at(c.duration);
        expected.segmentation = u"silero_vad"_s;
        // The raw count is taken before merging and dropping, so it can exceed the number of
        // windows.
        expected.detector = detector(static_cast<qint64>(c.detected.size()), windows);
        expected.expectedWindowCount = static_cast<qint64>(windows.size());
        expected.windows = windows;
        expected.rescue = Rescue::forReason(u"shipped_detector_found_speech");
        expected.result = {ResultTerminal::complete, false};
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(engine->lastTranscriptionFailed());
        // Each window is decoded from its own samples.
        const std::vector<FakeVirevidRuntime::DecodeCall> calls = decodes();
        ASSERT_EQ(calls.size(), c.windows.size());
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(static_cast<qint64>(calls[i].samples.size()), c.windows[i].second - c.windows[i].first);
        runtime.decodes.clear();
    }
}

TEST_F(VirevidVADWindowsTest, theDetectorRunsOnceWithTheApplicationsPolicy) {
    runtime.speechByMinSpeechMs = {{250, Speech {speech(1, 3)}}};
    transcribeWithVAD(40);
    // One query means the probe with the 100 ms minimum did not run, since speech was found. The
    // overlap is the one field compared with the runtime's own default rather than a fixed value.
    const std::vector<VirevidVadParams> queries = runtime.segmentQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].threshold, 0.6f);
    EXPECT_EQ(queries[0].min_speech_duration_ms, 250);
    EXPECT_EQ(queries[0].min_silence_duration_ms, 800);
    EXPECT_EQ(queries[0].max_speech_duration_s, 28.0f);
    EXPECT_EQ(queries[0].speech_pad_ms, 300);
    EXPECT_EQ(queries[0].samples_overlap, runtime.detectionDefaults.samples_overlap);
    ASSERT_EQ(detections().size(), 1u);
    EXPECT_EQ(detections()[0].sampleCount, at(40));
}

TEST_F(VirevidVADWindowsTest, anInputWithoutSpeechIsRescuedOnlyWhenTheProbeHearsSomething) {
    struct Case {
        const char* name;
        // No value means the probe query gives no result; an empty list means it ran and found
        // nothing. The receipt keeps them apart as a missing count and a count of 0.
        std::optional<Speech> probe;
        // What the one rescue window decodes; none when nothing is decoded.
        std::optional<std::vector<FakeVirevidRuntime::ScriptedSegment>> decodes;
        Rescue rescue;
        std::optional<qint64> bracketCount;
        bool disagreement;
        ResultTerminal result;
    };
    const std::pair<qint64, qint64> cough {at(60), at(60.5)};
    // A disagreement is recorded only when the probe finds speech that the first query missed.
    // Decoding that window to nothing ends as no speech and not as a result needing attention.
    Case cases[] = {
        {"a cough only the probe finds, decoded to text",
         Speech {speech(60, 60.5)},
         std::vector<FakeVirevidRuntime::ScriptedSegment> {{" ahem", 0, 40}},
         {u"250ms_zero_100ms_speech_candidate"_s, 100, true, Rescue::Terminal::succeeded},
         1,
         true,
         ResultTerminal::complete},
        {"a cough only the probe finds, decoded to nothing",
         Speech {speech(60, 60.5)},
         std::vector<FakeVirevidRuntime::ScriptedSegment> {},
         {u"250ms_zero_100ms_speech_candidate"_s, 100, true, Rescue::Terminal::empty},
         1,
         true,
         ResultTerminal::noSpeech},
        {"silence", Speech {}, std::nullopt, *Rescue::forReason(u"shipped_detector_zero"), 0, false,
         ResultTerminal::noSpeech},
        {"silence and no probe result", std::nullopt, std::nullopt,
         *Rescue::forReason(u"shipped_detector_zero_probe_unavailable"), std::nullopt, false, ResultTerminal::noSpeech},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        runtime.speechByMinSpeechMs = {{250, Speech {}}, {100, c.probe}};
        if (c.decodes)
            runtime.decodes.push_back({*c.decodes, 0, {}, {}});
        transcribeWithVAD(120);

        const VirevidExecutionReceipt got = receipt();
        EXPECT_FALSE(engine->lastTranscriptionFailed());
        EXPECT_EQ(got.rescue, c.rescue);
        EXPECT_EQ(got.result.terminal, c.result);
        ASSERT_TRUE(got.detector.has_value());
        EXPECT_EQ(got.detector->rawSegmentCount, 0);
        EXPECT_EQ(got.detector->bracketProbeMinSpeechMS, 100);
        EXPECT_EQ(got.detector->bracketSegmentCount, c.bracketCount);
        EXPECT_EQ(got.detector->bracketDisagreement, c.disagreement);
        // The probe reuses the detection's probabilities.
        EXPECT_EQ(detections().size(), 1u);
        if (c.decodes) {
            ASSERT_EQ(got.windows.size(), 1u);
            // The rescue window is exactly the probe's segment, samples 960,000 to 968,000.
            EXPECT_EQ(std::pair(got.windows[0].startSample, got.windows[0].endSample), cough);
        } else {
            EXPECT_TRUE(got.windows.empty());
            EXPECT_TRUE(decodes().empty());
        }
        runtime.decodes.clear();
    }
}

TEST_F(VirevidVADWindowsTest, withoutADetectorOnlyOneNativeWindowIsDecoded) {
    struct Case {
        const char* name;
        bool loadFails;
        double duration;
        QString segmentation;
        bool failed;
    };
    // 30 s still fits one native window and is decoded; 40 s does not, and the run fails without
    // decoding. Input without samples fails as well, short as it is.
    const Case cases[] = {
        {"no model, 20 s", true, 20, u"native_single_window_vad_init_failed"_s, false},
        {"no model, 30 s", true, 30, u"native_single_window_vad_init_failed"_s, false},
        {"no model, 40 s", true, 40, u"vad_init_failed_no_unsafe_fallback"_s, true},
        {"no model, no samples", true, 0, u"vad_init_failed_no_unsafe_fallback"_s, true},
        {"detection fails, 20 s", false, 20, u"native_single_window_vad_detection_failed"_s, false},
        {"detection fails, 40 s", false, 40, u"vad_detection_failed_no_unsafe_fallback"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        runtime.failContextCreation = c.loadFails;
        runtime.failSpeechDetection = !c.loadFails;
        // A decode is scripted even for the failing cases, so an empty call list there shows that
        // the engine held back.
        runtime.decodes.push_back({{{" said", 0, 100}}, 0, {}, {}});
        transcribeWithVAD(c.duration);

        const VirevidExecutionReceipt got = receipt();
        EXPECT_EQ(got.segmentation, c.segmentation);
        EXPECT_EQ(engine->lastTranscriptionFailed(), c.failed);
        EXPECT_EQ(got.detector, std::nullopt);
        if (c.failed) {
            EXPECT_EQ(got.result.terminal, ResultTerminal::needsAttention);
            EXPECT_TRUE(got.windows.empty());
            EXPECT_TRUE(decodes().empty());
        } else {
            EXPECT_EQ(got.result.terminal, ResultTerminal::complete);
            ASSERT_EQ(got.windows.size(), 1u);
            EXPECT_EQ(got.windows[0].endSample, at(c.duration));
        }
        runtime.decodes.clear();
    }
}

TEST_F(VirevidVADWindowsTest, aDetectionGivingNoListIsTreatedAsAFailedDetection) {
    // A missing list is not an empty one: an empty list would mean silence and lead to the probe.
    runtime.speechByMinSpeechMs = {{250, std::nullopt}};
    transcribeWithVAD(40);
    EXPECT_EQ(receipt().segmentation, u"vad_detection_failed_no_unsafe_fallback"_s);
    EXPECT_TRUE(engine->lastTranscriptionFailed());
}

TEST_F(VirevidVADWindowsTest, everyWindowTooShortNeedsAttention) {
    // The pieces are 800 and 1,440 samples long, both under 1,600. Speech was detected but none of
    // it can be decoded, so the run must not end as no speech.
    runtime.speechByMinSpeechMs = {{250, Speech {speech(1, 1.05), speech(20, 20.09)}}};
    transcribeWithVAD(40);
    EXPECT_TRUE(engine->lastTranscriptionFailed());
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::needsAttention);
    EXPECT_EQ(receipt().expectedWindowCount, 0);
    EXPECT_EQ(receipt().detector->rawSegmentCount, 2);
    EXPECT_EQ(receipt().detector->mergedWindowCount, 0);
    EXPECT_TRUE(decodes().empty());

    // After a rescue by the probe the rescue ends empty.
    makeEngine();
    // The probe's 0.05 s is dropped by the same length rule, so no window is left for the rescue.
    runtime.speechByMinSpeechMs = {{250, Speech {}}, {100, Speech {speech(1, 1.05)}}};
    transcribeWithVAD(40);
    EXPECT_EQ(receipt().rescue->terminal, Rescue::Terminal::empty);
    EXPECT_EQ(receipt().result.terminal, ResultTerminal::needsAttention);
}

TEST_F(VirevidVADWindowsTest, theFirstWindowThatFailsOrIsAbortedEndsTheLoop) {
    // Gaps of 5 s are too long to merge, so these stay five windows.
    const Speech five {speech(0, 5), speech(10, 15), speech(20, 25), speech(30, 35), speech(40, 45)};
    auto range = [](int i) { return std::pair(at(10.0 * i), at(10.0 * i + 5)); };
    struct Case {
        const char* name;
        // Window indices: the abort comes while it decodes, or once it has
        // been read out; or it fails.
        std::optional<int> abortDuring;
        std::optional<int> abortAfter;
        std::optional<int> fails;
        // One entry per window in the receipt. An abort during a decode or a failure ends the list
        // at that window, while an abort between windows adds the remaining ones as not attempted.
        std::vector<WindowTerminal> terminals;
        ResultTerminal result;
        bool failed;
    };
    const Case cases[] = {
        {"abort while window 3 of 5 decodes",
         2,
         std::nullopt,
         std::nullopt,
         {WindowTerminal::succeeded, WindowTerminal::succeeded, WindowTerminal::cancelled},
         ResultTerminal::cancelledPartial,
         false},
        {"abort between windows 2 and 3",
         std::nullopt,
         1,
         std::nullopt,
         {WindowTerminal::succeeded, WindowTerminal::succeeded, WindowTerminal::notAttemptedCancelled,
          WindowTerminal::notAttemptedCancelled, WindowTerminal::notAttemptedCancelled},
         ResultTerminal::cancelledPartial,
         false},
        {"window 3 fails",
         std::nullopt,
         std::nullopt,
         2,
         {WindowTerminal::succeeded, WindowTerminal::succeeded, WindowTerminal::failed},
         ResultTerminal::needsAttention,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        runtime.speechByMinSpeechMs = {{250, five}};
        decodeEachWindowAs(5);
        if (c.abortDuring)
            runtime.decodes[static_cast<std::size_t>(*c.abortDuring)].afterSegment = [this](int) {
                engine->abortState().requestAbortOfActiveOperation();
            };
        // A nonzero return code makes the window fail; its receipt still has a return code.
        if (c.fails)
            runtime.decodes[static_cast<std::size_t>(*c.fails)].rc = -8;
        // Reading a window's segments out comes after its own abort check.
        runtime.duringSegmentCountRead = [this, &c] {
            // With abortAfter 1 this fires once two decodes have been made, while window 1 is read
            // out. That window still succeeds, and window 2 is the first one not attempted.
            if (c.abortAfter && decodes().size() == static_cast<std::size_t>(*c.abortAfter) + 1)
                engine->abortState().requestAbortOfActiveOperation();
        };
        transcribeWithVAD(60);

        const VirevidExecutionReceipt got = receipt();
        ASSERT_EQ(got.windows.size(), c.terminals.size());
        for (std::size_t i = 0; i < got.windows.size(); ++i) {
            SCOPED_TRACE(i);
            const VirevidWindowReceipt& w = got.windows[i];
            EXPECT_EQ(w.windowID, VirevidWindowReceipt::windowIDForIndex(static_cast<qsizetype>(i)));
            EXPECT_EQ(std::pair(w.startSample, w.endSample), range(static_cast<int>(i)));
            EXPECT_EQ(w.terminal, c.terminals[i]);
            // A cancelled or failed window did reach the backend and so has a return code.
            const bool attempted = c.terminals[i] != WindowTerminal::notAttemptedCancelled;
            EXPECT_EQ(w.backendRC.has_value(), attempted);
            if (c.terminals[i] != WindowTerminal::succeeded) {
                EXPECT_EQ(w.segmentCount, 0);
                EXPECT_EQ(w.outputFingerprint, std::nullopt);
            }
        }
        EXPECT_EQ(got.expectedWindowCount, 5);
        EXPECT_EQ(got.result.terminal, c.result);
        EXPECT_EQ(engine->lastTranscriptionFailed(), c.failed);
        // The decoded windows' segments stay.
        EXPECT_TRUE(engine->transcriptionText().startsWith(u" w0 w1"_s));
        runtime.decodes.clear();
    }
}

TEST_F(VirevidVADWindowsTest, segmentsLandOnTheWholeInputsTimeline) {
    // 1.5 units of 10 ms round away from zero to 2; the second window starts at 12 s.
    runtime.speechByMinSpeechMs = {{250, Speech {speech(0.015, 3), speech(12, 14)}}};
    runtime.decodes.push_back({{{" first", 0, 100}}, 0, {}, {}});
    runtime.decodes.push_back({{{" second", 10, 50}}, 0, {}, {}});
    transcribeWithVAD(40);
    const std::vector<AccumulatedSegment> segments = engine->accumulatedSegments();
    ASSERT_EQ(segments.size(), 2u);
    // The window's start is added to both times: 2 + 0 and 2 + 100 for the first, 1,200 + 10 and
    // 1,200 + 50 for the second.
    EXPECT_EQ(std::pair(segments[0].t0, segments[0].t1), std::pair(qint64(2), qint64(102)));
    EXPECT_EQ(std::pair(segments[1].t0, segments[1].t1), std::pair(qint64(1210), qint64(1250)));
    // Sample positions come from the unrounded time: 1.5 units times 160 are 240, where the
    // rounded 2 would give 320.
    EXPECT_EQ(receipt().windows.at(0).startSample, 240);
}

TEST_F(VirevidVADWindowsTest, theDetectorIsLoadedAndHashedOncePerModelPath) {
    runtime.speechByMinSpeechMs = {{250, Speech {speech(1, 3)}}};
    {
        // The capture is scoped so that the log of the second detector below is counted
        // separately.
        LogCapture log;
        transcribeWithVAD(40);
        transcribeWithVAD(40);
        EXPECT_EQ(log.count(u"[VAD] context created (cached)"_s), 1);
    }
    EXPECT_EQ(runtime.contextsCreated(), 1);
    EXPECT_EQ(runtime.contextParams()->n_threads, 1);
    EXPECT_FALSE(runtime.contextParams()->use_gpu);
    // The second detection started from cleared probabilities.
    ASSERT_EQ(detections().size(), 2u);
    EXPECT_TRUE(detections()[1].cleared);
    const std::optional<QString> firstDigest = receipt().detector->vadModelSHA256;

    // Changing the file under the same path keeps the digest of the cached context.
    writeFileBytes(vadPath, QByteArray("other weights"));
    transcribeWithVAD(40);
    EXPECT_EQ(receipt().detector->vadModelSHA256, firstDigest);

    const QString otherPath = models.path() + u"/other-vad.bin"_s;
    writeFileBytes(otherPath, QByteArray("other weights"));
    LogCapture log;
    // Another path replaces the cached context: the old one is freed, a new one is created and the
    // new file is hashed.
    Run run;
    run.useVAD = true;
    run.vadModelPath = otherPath;
    transcribe(seconds(40), run);
    EXPECT_EQ(log.count(u"[VAD] context created (cached)"_s), 1);
    EXPECT_EQ(runtime.contextsFreed(), 1);
    EXPECT_EQ(receipt().detector->vadModelSHA256, sha256HexOfFile(files, otherPath));

    // The object frees its detector when it goes.
    engine.reset();
    EXPECT_EQ(runtime.contextsFreed(), 2);
    EXPECT_EQ(runtime.badFrees(), 0);
}

TEST_F(VirevidVADWindowsTest, anUnreadableModelFileHasNoDigest) {
    runtime.speechByMinSpeechMs = {{250, Speech {speech(1, 3)}}};
    // Removed before the first run, because the digest is kept with the cached context. The
    // detector still runs, and only the digest is absent.
    ASSERT_TRUE(QFile::remove(vadPath));
    transcribeWithVAD(40);
    ASSERT_TRUE(receipt().detector.has_value());
    EXPECT_EQ(receipt().detector->vadModelSHA256, std::nullopt);
}

TEST_F(VirevidVADWindowsTest, automaticLanguageDecodesOneNativeWindowInOnePass) {
    runtime.languageProbabilities = {};
    runtime.detectionResult = -1;
    runtime.speechByMinSpeechMs = {{250, Speech {speech(1, 3)}}};
    transcribeWithVAD(20, u"auto"_s);
    EXPECT_EQ(receipt().segmentation, u"native_single_pass_auto_language_undetermined"_s);
    EXPECT_TRUE(detections().empty());
    EXPECT_EQ(receipt().windows.size(), 1u);

    // Longer input keeps its windows.
    transcribeWithVAD(40, u"auto"_s);
    EXPECT_EQ(receipt().segmentation, u"silero_vad"_s);
    // One detection in total: only the longer run asked the detector.
    EXPECT_EQ(detections().size(), 1u);
}

TEST_F(VirevidVADWindowsTest, withoutAModelPathTheRunTakesOnePass) {
    Run run;
    run.useVAD = true;
    transcribe(seconds(40), run);
    // The segmentation still names the detector, although no detection ran and there is a single
    // window.
    EXPECT_EQ(receipt().segmentation, u"silero_vad"_s);
    EXPECT_EQ(receipt().expectedWindowCount, 1);
    EXPECT_EQ(receipt().windows.size(), 1u);
    EXPECT_TRUE(detections().empty());
}

} // namespace
