/*
 * Drives the Qwen3 runtime against a fake runner, so what comes out depends on the answers and
 * failures a test sets up beforehand and not on the audio, which is all zeros. The tests follow a
 * model from the search for its files, through single and streamed windows, to live sessions that
 * decode on the global thread pool. The fixture holds one promise for a live result, so a test can
 * await only one. Where a decode has to be caught under way, the runner is told to hold before the
 * input ends.
 */
#include "runtimes/onnxspeech/OnnxQwen3AsrRuntime.h"

#include "OnnxRuntimeTestSupport.h"
#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace Qt::Literals::StringLiterals;
using Kind = SpeechRunnerFailure::Kind;

namespace {

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on.
void writeQwen3Folder(const TempDir& folder, const QStringList& files, bool tokenizer = true) {
    for (const QString& name : files)
        touchFile(folder.file(name));
    if (tokenizer) {
        ASSERT_TRUE(QDir().mkpath(folder.file(u"tokenizer"_s)));
    }
}

// The smallest set that loads, together with the tokenizer folder. Only the encoder and decoder
// carry int8 in their names.
const QStringList kQuantisedQwen3Folder {u"conv_frontend.onnx"_s, u"encoder.int8.onnx"_s, u"decoder.int8.onnx"_s};

OnnxSpeechResult answerWith(QString text, QStringList tokens = {}, QString language = {}) {
    OnnxSpeechResult result;
    result.text = std::move(text);
    result.tokens = std::move(tokens);
    result.language = std::move(language);
    return result;
}

// What a live session's handler was given.
struct LiveResult {
    QString text;
    // Null when the session ended well. The pointer carries the exception from the pool's thread
    // to the test, which can throw it again there.
    std::exception_ptr failure;
};

// The constructor's body can write into the folder because the members are built before it runs.
// The destructor waits for the pool while the members still exist, which also protects the promise
// and the counter that a late handler would write to.
class OnnxQwen3AsrRuntimeTest : public ::testing::Test {
protected:
    OnnxQwen3AsrRuntimeTest() { writeQwen3Folder(folder, kQuantisedQwen3Folder); }
    ~OnnxQwen3AsrRuntimeTest() override {
        // A live decode left on the pool must not outlive the runner.
        QThreadPool::globalInstance()->waitForDone();
    }

    std::shared_ptr<Qwen3AsrModel> load() { return runtime.loadModel(folder.path()); }

    // The default of 448 is the limit the model is first loaded with, so generating with
    // settings() needs no second load.
    static Qwen3AsrGenerationSettings settings(int maxNewTokens = 448) {
        Qwen3AsrGenerationSettings made;
        made.maxNewTokens = maxNewTokens;
        return made;
    }

    // A session whose result lands in `result`.
    std::shared_ptr<Qwen3AsrStreamingSession> startSession(Qwen3AsrModel& model) {
        // Captures the fixture, so a session must not report after the fixture is gone. The
        // counter goes up before the promise is set, so a test woken by the result already sees
        // the call counted. A second call would also make set_value throw, since a promise takes
        // one value.
        return model.startStreamingSession(settings(), [this](const QString& text, std::exception_ptr failure) {
            ++handlerCalls;
            promise.set_value({text, std::move(failure)});
        });
    }
    // To be called once in a test, because get_future() throws when it is called again on the same
    // promise.
    LiveResult awaitResult() {
        std::future<LiveResult> future = promise.get_future();
        EXPECT_EQ(future.wait_for(kHangBound), std::future_status::ready);
        return future.get();
    }

    TempDir folder;
    FakeSpeechRunner runner;
    // Built over the runner, which must therefore be declared first, so that it is also destroyed
    // last. The 2 is the thread count that the runner is given with each load.
    OnnxQwen3AsrRuntime runtime {runner, 2};
    std::promise<LiveResult> promise;
    // Atomic because the handler can run on a pool thread while the test reads the count.
    std::atomic<int> handlerCalls = 0;
};

TEST_F(OnnxQwen3AsrRuntimeTest, findsItsFilesInTheFolderAndNamesTheToolkit) {
    EXPECT_TRUE(runtime.isSupported());
    EXPECT_EQ(runtime.libraryBuildName(), u"sherpa-onnx 1.13.8"_s);
    // The model is dropped at once; the runner's record of the load remains.
    load();
    const std::vector<Qwen3AsrOnnxOptions> loads = runner.qwen3Loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].convFrontEndFile, folder.file(u"conv_frontend.onnx"_s));
    EXPECT_EQ(loads[0].encoderFile, folder.file(u"encoder.int8.onnx"_s));
    EXPECT_EQ(loads[0].decoderFile, folder.file(u"decoder.int8.onnx"_s));
    EXPECT_EQ(loads[0].tokenizerFolder, folder.file(u"tokenizer"_s));
    EXPECT_EQ(loads[0].maxNewTokens, 448);
    EXPECT_EQ(loads[0].threads, 2);

    struct Case {
        const char* name;
        QStringList files;
        bool tokenizer;
        bool loads;
    };
    // Each failing case lacks a single piece, so the refusal can have no other cause. The last one
    // has all the files and misses only the folder.
    const Case cases[] = {
        {"full precision", {u"conv_frontend.onnx"_s, u"encoder.onnx"_s, u"decoder.onnx"_s}, true, true},
        {"no encoder", {u"conv_frontend.onnx"_s, u"decoder.int8.onnx"_s}, true, false},
        {"no conv front end", {u"encoder.int8.onnx"_s, u"decoder.int8.onnx"_s}, true, false},
        {"no tokenizer folder", kQuantisedQwen3Folder, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseFolder;
        writeQwen3Folder(caseFolder, c.files, c.tokenizer);
        FakeSpeechRunner caseRunner;
        OnnxQwen3AsrRuntime caseRuntime(caseRunner, 1);
        if (c.loads) {
            caseRuntime.loadModel(caseFolder.path());
            ASSERT_EQ(caseRunner.qwen3Loads().size(), 1u);
            // Without int8 files the plain names are taken.
            EXPECT_EQ(caseRunner.qwen3Loads()[0].encoderFile, caseFolder.file(u"encoder.onnx"_s));
        } else {
            EXPECT_EQ(outcomeOf([&] { caseRuntime.loadModel(caseFolder.path()); }),
                      loaderError(MlxLoaderError::Kind::unreadableModel));
            // The missing piece must be found before the runner is asked, so no load is recorded.
            EXPECT_TRUE(caseRunner.qwen3Loads().empty());
        }
    }
}

// The model writes its language and a marker before the words; the library
// may keep them, keep only the marker, or give the words alone.
TEST_F(OnnxQwen3AsrRuntimeTest, stripsTheModelsMarkersAndReadsTheLanguageItNames) {
    struct Case {
        const char* name;
        OnnxSpeechResult answer;
        QString text;
        std::optional<QString> language;
    };
    // The words are what follows the marker, and the language is the name between "language" and
    // the marker. "None" counts as no language, not as a language of that name. Around 你好 the
    // closing marker, the special tokens and the blanks all go. In the last case the text names no
    // language, and the answer's own field supplies it.
    const Case cases[] = {
        {"language and marker", answerWith(u"language English<asr_text>Hello world."_s), u"Hello world."_s,
         u"English"_s},
        {"marker only", answerWith(u"<asr_text>hi"_s), u"hi"_s, std::nullopt},
        {"words alone", answerWith(u"Hello there"_s), u"Hello there"_s, std::nullopt},
        {"no speech", answerWith(u"language None<asr_text>"_s), QString(), std::nullopt},
        {"special tokens around", answerWith(u"<|im_start|>language Chinese<asr_text> 你好 </asr_text><|im_end|>"_s),
         u"你好"_s, u"Chinese"_s},
        {"the language apart from the text", answerWith(u"Bonjour"_s, {}, u"French"_s), u"Bonjour"_s, u"French"_s},
    };
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::vector<float> audio(16'000, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before generate(), which takes it as the result of its window.
        runner.answer(c.answer);
        const Qwen3AsrGenerationResult result = model->generate(audio, settings());
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.language, c.language);
    }
    EXPECT_TRUE(model->flattenedParameters().empty());
}

// The runner counts the generated tokens, so a window that reaches the
// limit it was loaded with shows as having reached it; another limit loads
// the model again, ending the old runner first.
TEST_F(OnnxQwen3AsrRuntimeTest, loadsWithTheWindowsTokenLimitAndAgainOnlyWhenItChanges) {
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::vector<float> audio(16'000, 0.0f);
    // Five tokens, of which only the last two are words. The counts below are 5, so the markers
    // count as generated too. This one answer serves all the windows in the test.
    runner.answer(answerWith(u"language English<asr_text>a b"_s, {u"language"_s, u" English"_s, u"<asr_text>"_s,
                                                                 u"a"_s, u" b"_s}));
    EXPECT_EQ(model->generate(audio, settings()).generationTokens, 5);
    EXPECT_EQ(model->generate(audio, settings()).promptTokens, 0);
    // Both windows used the limit of 448 and ran on the load made at the start.
    EXPECT_EQ(runner.qwen3Loads().size(), 1u);

    EXPECT_EQ(model->generate(audio, settings(100)).generationTokens, 5);
    std::vector<Qwen3AsrOnnxOptions> loads = runner.qwen3Loads();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].maxNewTokens, 100);
    // The second load must not leave the first model alive beside it.
    EXPECT_EQ(runner.liveModels(), 1);
    model->generate(audio, settings(100));
    EXPECT_EQ(runner.qwen3Loads().size(), 2u);
    // The last window ran on the second load, not on the one with the old limit.
    EXPECT_EQ(runner.transcriptions().back().load, 2);
}

TEST_F(OnnxQwen3AsrRuntimeTest, eachRunnerFailureBecomesTheErrorTheEngineTellsApart) {
    expectEachLoadFailureMapped(runner, [&] { load(); });
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::vector<float> audio(16'000, 0.0f);
    runner.failNextTranscription(Kind::transcriptionFailed);
    EXPECT_EQ(outcomeOf([&] { model->generate(audio, settings()); }),
              loaderError(MlxLoaderError::Kind::generationFailed));
    // Unlike the failure before it, a runner that died gives the error that the breaker counts,
    // and the model has to be loaded again.
    runner.failNextTranscription(Kind::runnerDied);
    EXPECT_EQ(outcomeOf([&] { model->generate(audio, settings()); }), kCountedByTheBreaker);
    // Taken after both failures, so the difference of one is the load that the next window makes.
    // The model is not loaded again at the moment the runner dies.
    const size_t loadsBefore = runner.qwen3Loads().size();
    runner.answer(answerWith(u"again"_s));
    EXPECT_EQ(model->generate(audio, settings()).text, u"again"_s);
    EXPECT_EQ(runner.qwen3Loads().size(), loadsBefore + 1);
}

// A window streams as its word tokens (never a marker) and then its result;
// tokens that do not add up to the words give the words as one token.
TEST_F(OnnxQwen3AsrRuntimeTest, streamsTheWordTokensThenTheResult) {
    struct Case {
        const char* name;
        OnnxSpeechResult answer;
        QStringList tokens;
    };
    // "Hel" and "lo" add up to "Hello", so they are passed on as they came. "<asr_text>Hi" is cut
    // at the marker and leaves "Hi". "?" does not add up to "Hi", so the words go out as one
    // token. Where nothing was said no token is sent, but a result still follows.
    const Case cases[] = {
        {"tokens after the marker",
         answerWith(u"language English<asr_text>Hello"_s,
                    {u"language"_s, u" English"_s, u"<asr_text>"_s, u"Hel"_s, u"lo"_s, u"<|im_end|>"_s}),
         {u"Hel"_s, u"lo"_s}},
        {"a token across the marker", answerWith(u"<asr_text>Hi there"_s, {u"<asr_text>Hi"_s, u" there"_s}),
         {u"Hi"_s, u" there"_s}},
        {"no tokens", answerWith(u"<asr_text>Hi"_s), {u"Hi"_s}},
        {"tokens that do not add up", answerWith(u"<asr_text>Hi"_s, {u"?"_s}), {u"Hi"_s}},
        {"nothing said", answerWith(u"language None<asr_text>"_s, {u"language"_s, u" None"_s, u"<asr_text>"_s}),
         {}},
    };
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::vector<float> audio(16'000, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.answer(c.answer);
        QStringList tokens;
        std::vector<Qwen3AsrGenerationResult> results;
        model->generateStream(audio, settings(), [&](const Qwen3AsrStreamEvent& event) {
            if (event.kind == Qwen3AsrStreamEvent::Kind::token) {
                EXPECT_TRUE(results.empty()) << "a token after the result";
                tokens.append(event.token);
            } else if (event.kind == Qwen3AsrStreamEvent::Kind::result) {
                results.push_back(event.result);
            }
        }, {});
        EXPECT_EQ(tokens, c.tokens);
        ASSERT_EQ(results.size(), 1u);
        // The tokens a listener joins must give the same words as the result.
        EXPECT_EQ(results[0].text, tokens.join(QString()).trimmed());
        // Counts the runner's tokens, not the ones streamed. The first case has 6 although two
        // were passed on, and the case without tokens has 0 although "Hi" went out as one.
        EXPECT_EQ(results[0].generationTokens, c.answer.tokens.size());
    }

    // With the stop asked for beforehand the call returns without an event, not even a result, and
    // without throwing.
    std::stop_source stopped;
    stopped.request_stop();
    int events = 0;
    model->generateStream(audio, settings(), [&](const Qwen3AsrStreamEvent&) { ++events; }, stopped.get_token());
    EXPECT_EQ(events, 0);
}

// The live session gathers what it is given and decodes it once the input
// ends, in pieces of at most 30 s joined with a blank, off the caller's
// thread.
TEST_F(OnnxQwen3AsrRuntimeTest, aLiveSessionGathersItsAudioAndDecodesItWhenTheInputEnds) {
    const std::shared_ptr<Qwen3AsrModel> model = load();
    // The two answers are taken in the order they are queued, one for each piece.
    runner.answer(answerWith(u"language English<asr_text>first"_s));
    runner.answer(answerWith(u"<asr_text>second"_s));
    const std::shared_ptr<Qwen3AsrStreamingSession> session = startSession(*model);
    // Three of these make 600,000 samples. At 16,000 a second, 30 s are 480,000, so the decodes
    // get 480,000 and then the remaining 120,000.
    const std::vector<float> piece(200'000, 0.0f);
    for (int i = 0; i < 3; ++i)
        session->appendAudio(piece);
    EXPECT_TRUE(runner.transcriptions().empty());
    // Must come before endInput(), or the decode could be over before the test looks at the
    // handler count.
    runner.holdTranscriptions(true);
    session->endInput();
    // The caller is not held up by the decode.
    ASSERT_TRUE(runner.waitForTranscriptionsBegun(1));
    EXPECT_EQ(handlerCalls.load(), 0);
    runner.holdTranscriptions(false);

    const LiveResult result = awaitResult();
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.text, u"first second"_s);
    const std::vector<FakeSpeechRunner::Transcription> decodes = runner.transcriptions();
    ASSERT_EQ(decodes.size(), 2u);
    EXPECT_EQ(decodes[0].sampleCount, 480'000);
    EXPECT_EQ(decodes[1].sampleCount, 120'000);

    // Audio after the end, and a second end, change nothing.
    session->appendAudio(piece);
    session->endInput();
    // Gives a decode that was wrongly started the time to show up in the counts below.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(runner.transcriptions().size(), 2u);
    EXPECT_EQ(handlerCalls.load(), 1);
}

TEST_F(OnnxQwen3AsrRuntimeTest, aLiveSessionReportsTheRunnersFailureOnce) {
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::shared_ptr<Qwen3AsrStreamingSession> session = startSession(*model);
    session->appendAudio(std::vector<float>(16'000, 0.0f));
    // Set before the input ends, because the decode can begin on the pool as soon as it does.
    runner.failNextTranscription(Kind::runnerDied);
    session->endInput();
    const LiveResult result = awaitResult();
    ASSERT_TRUE(result.failure);
    // The handler is given the engine's error type, not the runner's own failure.
    EXPECT_THROW(std::rethrow_exception(result.failure), MlxError);
    EXPECT_EQ(handlerCalls.load(), 1);
}

// A cancel drops the gathered audio, and a decode under way runs to its end
// without a result.
TEST_F(OnnxQwen3AsrRuntimeTest, aCancelledLiveSessionReportsNothing) {
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::vector<float> audio(16'000, 0.0f);

    const std::shared_ptr<Qwen3AsrStreamingSession> beforeTheEnd = startSession(*model);
    beforeTheEnd->appendAudio(audio);
    beforeTheEnd->cancel();
    // Ending the input after a cancel must not start a decode of the audio gathered before.
    beforeTheEnd->endInput();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(runner.transcriptions().empty());

    const std::shared_ptr<Qwen3AsrStreamingSession> whileDecoding = startSession(*model);
    whileDecoding->appendAudio(audio);
    runner.holdTranscriptions(true);
    whileDecoding->endInput();
    // Makes sure that the cancel falls into the decode. If it came earlier it would drop the
    // audio, and no transcription would be recorded.
    ASSERT_TRUE(runner.waitForTranscriptionsBegun(1));
    whileDecoding->cancel();
    runner.holdTranscriptions(false);
    QThreadPool::globalInstance()->waitForDone();
    // The decode did take place, and yet neither session called the handler.
    EXPECT_EQ(runner.transcriptions().size(), 1u);
    EXPECT_EQ(handlerCalls.load(), 0);
}

TEST_F(OnnxQwen3AsrRuntimeTest, anEmptyLiveSessionEndsWithNoTextAndNoDecode) {
    const std::shared_ptr<Qwen3AsrModel> model = load();
    const std::shared_ptr<Qwen3AsrStreamingSession> session = startSession(*model);
    // Unlike a cancelled session, one that was given no audio still reports: its handler gets an
    // empty text and no failure.
    session->endInput();
    const LiveResult result = awaitResult();
    EXPECT_FALSE(result.failure);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_TRUE(runner.transcriptions().empty());
}

TEST_F(OnnxQwen3AsrRuntimeTest, withoutARunnerTheSystemGateSaysNoAndNothingLoads) {
    // The runtime was built while the runner was available, so it has to ask again on each call
    // and not keep the first answer.
    runner.setAvailable(false);
    EXPECT_FALSE(runtime.isSupported());
    EXPECT_TRUE(UnavailableQwen3AsrRuntime::hasLoggedUnavailability());
    EXPECT_EQ(outcomeOf([&] { load(); }), loaderError(MlxLoaderError::Kind::runtimeUnavailable));
    // The load is refused before it gets to the runner.
    EXPECT_TRUE(runner.qwen3Loads().empty());
}

} // namespace
