// Meeting windows on the engines the program runs: the whisper.cpp library
// with random-weight models made at run time (so only the shape of its call
// and its route are asserted, never its words), and the system speech
// backend over the machine's PocketSphinx models with espeak-ng speech.
#include "state/meeting/MeetingState.h"

#include "RecordingVirevidRuntime.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/virevid/VirevidContext.h"
#include "state/VirevidState.h"
#include "support/DecodedAudio.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpeechClip.h"
#include "support/TempDir.h"
#ifdef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "virevid-model-gen/VirevidModelFiles.h"
#endif

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace meeting_chunk_real_engines_test {

using Outcome = MeetingChunkTranscriptionOutcome;

// Recognition on a loaded two-core machine can take well over the usual bound.
constexpr std::chrono::seconds kRunBound(180);

// One letter anywhere in the text is enough; an empty text, or one of digits and punctuation
// alone, gives false. The exact words are left open because recognition of synthetic speech may
// mishear them.
bool holdsLetter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// `count` samples of a quiet tone.
std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    // The index divided by 16'000 is the time in seconds, so 16'000 samples make one second and a
    // cycle of the 220 Hz tone spans about 73 samples. The factor 0.05 keeps the samples within
    // ±0.05.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.05f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / 16'000.0));
    return samples;
}

// The order of the members matters: the gate is built on the harness's clock, so it comes after
// the harness, and the state comes last because it is made from both.
class MeetingChunkWhisper : public ::testing::Test {
protected:
    MeetingChunkWhisper() {
        // The constructor's body runs once all members exist, so the gate's address is already
        // good here. It is handed over before the state is made.
        harness.transcriptionGateOverride = &gate;
        state = harness.makeState();
        // A window waits until the model counts as loaded. The test installs its context by hand,
        // so no load would set this flag.
        state->setModelLoaded(true);
    }
    ~MeetingChunkWhisper() override { state.reset(); }

    LogCapture log;
    StateHarness harness;
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    std::unique_ptr<VirevidState> state;
};

// The window's call carries the language, the vocabulary prompt and the
// mode; the speech detector is used only above 20 s, and only because its
// model is there.
TEST_F(MeetingChunkWhisper, aWindowRunsThroughTheLibraryWithTheDetectorOnlyAboveTwentySeconds) {
#ifndef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
    GTEST_SKIP() << "this build has no Virevid library";
#else
    TempDir generated;
    const QString speechModel = generated.file(u"ggml-tiny-random.bin"_s);
    const QString vadModel = generated.file(u"ggml-silero-v6.2.0.bin"_s);
    writeVirevidSpeechModel(speechModel.toStdString(), VirevidSpeechModelShape::tiny(), 23);
    writeVirevidVadModel(vadModel.toStdString(), 29);
    VirevidCppRuntime library;
    // Calls pass through to the real library while their parameters are kept for the checks below.
    RecordingVirevidRuntime recording(library);
    // The override goes in before the services are made, since those same services both load the
    // model and build the context.
    harness.modelLoads.virevidRuntimeOverride = &recording;
    const VirevidContext::Services made = harness.modelLoads.virevidEngineServices();
    const auto context = std::make_shared<VirevidContext>(made, VirevidContext::loadModel(made, speechModel));
    state->virevidContext = context;
    harness.virevidRuns.vadModelPath = vadModel;
    state->setActiveBackend(u"virevid"_s);
    state->setSelectedLanguageCode(u"de"_s);
    state->setTranscriptionMode(TranscriptionMode::fast);
    harness.settings.seed(u"customVocabulary"_s, u"Murmurscribe"_s);

    struct Case {
        std::size_t samples;
        bool detector;
    };
    // At 16'000 samples a second, 320'000 samples are exactly 20 s and still go without the
    // detector; one sample more is the shortest window that uses it.
    for (const Case c : {Case{320'000, false}, Case{320'001, true}}) {
        SCOPED_TRACE(c.samples);
        // The recording keeps growing over both cases, so this count marks where the calls of the
        // present window begin.
        const std::size_t callsBefore = recording.calls().size();
        const Outcome outcome =
            runTask(state->meetings().transcribeMeetingChunkGated(tone(c.samples)), kRunBound);
        EXPECT_EQ(outcome.kind, Outcome::Kind::completed) << log.lines().join(u'\n').toStdString();
        // The words are absent here, which is not the same as an empty list: this route completes
        // without word times.
        EXPECT_EQ(outcome.words, std::nullopt);
        const std::optional<VirevidExecutionReceipt> receipt = context->lastExecutionReceipt();
        ASSERT_TRUE(receipt);
        EXPECT_EQ(receipt->inputSampleCount, static_cast<qint64>(c.samples));
        EXPECT_EQ(receipt->detector.has_value(), c.detector) << receipt->segmentation.toStdString();
        const std::vector<RecordingVirevidRuntime::Call> calls = recording.calls();
        // Only the calls this window added are checked. With the detector their number is left
        // open, as it depends on what a model with random weights takes for speech.
        for (std::size_t i = callsBefore; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].language, std::optional<std::string>("de"));
            ASSERT_TRUE(calls[i].initialPrompt);
            EXPECT_NE(calls[i].initialPrompt->find("Murmurscribe"), std::string::npos);
            // The fast mode set above shows up in the call as greedy sampling.
            EXPECT_EQ(calls[i].strategy, VIREVID_SAMPLING_GREEDY);
        }
        if (!c.detector) {
            ASSERT_EQ(calls.size(), callsBefore + 1) << "one pass over the whole window";
            EXPECT_EQ(calls.back().sampleCount, static_cast<int>(c.samples));
        }
    }
    // The state belongs to the fixture and outlives this body, while the library and its recorder
    // are locals. Dropping the state's share leaves the local pointer as the test's last hold on
    // the context, and that goes before the recorder and the library do.
    state->virevidContext.reset();
#endif
}

class MeetingChunkPocketSphinx : public ::testing::Test {
protected:
    // A skip here leaves the test's body out, but TearDown still runs, with the state still null.
    void SetUp() override {
        if (!PocketSphinxSystemSpeech::englishModelAvailable())
            GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
        if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
            GTEST_SKIP() << "espeak-ng is not installed";
        storage->setLegacyDataMigrated(true);
        harness.transcriptionGateOverride = &gate;
        state = speech.makeState(harness, harness.services(), *storage);
        ASSERT_TRUE(speech.publishEnglishReady(*state));
    }
    void TearDown() override {
        // The state works on the storage, so it goes first; then the saves already under way are
        // waited for while the storage and its fixture still exist.
        state.reset();
        if (storage)
            storage->waitForPendingSaves();
    }

    // `text` spoken by espeak-ng, as 16 kHz mono samples.
    std::vector<float> spoken(const QString& text) {
        const QString path = temp.file(u"clip.wav"_s);
        // A clip that could not be written gives no samples, which the caller's check on the
        // length turns into a failure.
        if (!writeSpeechClip(path, text))
            return {};
        return decodeAt16k(path).samples;
    }

    LogCapture log;
    TempDir temp;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    std::unique_ptr<VirevidState> state;
};

TEST_F(MeetingChunkPocketSphinx, spokenWindowsGiveTextWithLetters) {
    for (const QString& sentence : {u"The meeting starts at nine in the morning."_s,
                                    u"Please send me the report before Friday."_s}) {
        SCOPED_TRACE(sentence.toStdString());
        std::vector<float> samples = spoken(sentence);
        // More than one second of sound is required, so an empty or cut-off clip stops the test
        // before recognition.
        ASSERT_GT(samples.size(), 16'000u) << "espeak-ng made no speech";
        // The samples are moved into the call, which is why the sentence is spoken again below to
        // learn the window's length.
        const Outcome outcome = runTask(state->meetings().transcribeMeetingChunkGated(std::move(samples)), kRunBound);
        ASSERT_EQ(outcome.kind, Outcome::Kind::completed) << log.lines().join(u'\n').toStdString();
        ASSERT_TRUE(outcome.text);
        EXPECT_TRUE(holdsLetter(*outcome.text)) << outcome.text->toStdString();
        // The analyser's utterances time the words, inside the window.
        const double seconds = double(spoken(sentence).size()) / 16'000;
        ASSERT_TRUE(outcome.words.has_value()) << outcome.text->toStdString();
        for (const MeetingTimedWord& word : *outcome.words) {
            // Both times are optional and must be present before they are read below.
            ASSERT_TRUE(word.start && word.end);
            EXPECT_LE(0.0, *word.start);
            EXPECT_LE(*word.start, *word.end);
            // The end may pass the window by 0.05 s, or 800 samples: a clip of 2 s allows a word
            // to end at 2.05 s.
            EXPECT_LE(*word.end, seconds + 0.05);
        }
    }
    // A failed first attempt would log a line with this prefix even if its retry succeeded, so
    // none at all means both sentences passed at the first try.
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR]"_s), 0) << log.lines().join(u'\n').toStdString();
}

// A window in which the analyser hears no utterance is silence: no text, no
// retry, no rebuild.
TEST_F(MeetingChunkPocketSphinx, aWindowWithoutSpeechIsSilenceNotAFailure) {
    // Two seconds of zeros, not an empty window, because an empty one is answered without asking
    // the backend.
    const Outcome outcome = runTask(state->meetings().transcribeMeetingChunkGated(std::vector<float>(32'000, 0.0f)),
                                    kRunBound);
    EXPECT_EQ(outcome, Outcome::completed(std::nullopt, std::nullopt)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR]"_s), 0) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(state->meetings().meetingChunkConsecutiveFailures, 0);
}

// A language the machine has no model for is refused at once, without a retry.
TEST_F(MeetingChunkPocketSphinx, aLocaleWithoutAModelIsAnUnsupportedLanguageWithoutRetry) {
    // SetUp made only English ready, so German has no model to run on.
    state->setSelectedLanguageCode(u"de"_s);
    const Outcome outcome = runTask(state->meetings().transcribeMeetingChunkGated(tone(16'000)), kRunBound);
    EXPECT_EQ(outcome, Outcome::failed());
    QStringList lines = log.lines();
    // Lines from other parts of the program are dropped, so that the comparison below can demand
    // exactly one line; a retry would add another.
    lines.removeIf([](const QString& line) { return !line.startsWith(u"[MeetingASR]"_s); });
    EXPECT_EQ(lines, QStringList{u"[MeetingASR] Deterministic chunk failure; retry skipped: de: The selected model "
                                 u"does not support this language (Apple Speech)"_s});
}

} // namespace meeting_chunk_real_engines_test
