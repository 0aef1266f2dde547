/*
 * Checks the vote that decides whether a transcript made up only of typical silence words should
 * be dropped. The text is split into tokens first; only if each one is a silence word does a
 * Silero speech detector listen to the audio, through a fake runtime that logs its calls and
 * counts what is created and freed. Text is dropped only when the detector ran and found no
 * speech; a vote that could not be taken keeps it. The asynchronous form runs the same vote on
 * another thread, and the vote object waits for it before it is destroyed.
 */
#include "text/SenseVoiceSilenceVote.h"

#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "platform/resources/ResourceLocator.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <future>
#include <limits>
#include <thread>

using namespace Qt::Literals::StringLiterals;

using Decision = SenseVoiceSilenceVote::Decision;
using SpeechVote = SenseVoiceSilenceVote::SpeechVote;

inline void PrintTo(const SenseVoiceSilenceVote::Decision& decision, std::ostream* os) {
    // Indexed by the numeric value of kind, so the order must follow the enumerators, and a
    // further kind needs an entry here or the lookup reads past the end.
    static const char* const kinds[] = {"keep", "noText", "notApplicable"};
    *os << kinds[static_cast<int>(decision.kind)] << "(\"" << decision.reason.toStdString() << "\")";
}

namespace {

// A model file the fake "loads": only its existence matters to the vote.
class SileroModelFile {
public:
    SileroModelFile() {
        QFile file(path());
        // A non-fatal check, because GoogleTest's ASSERT macros return from the function and can't
        // be used in a constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("silero");
    }
    QString path() const { return m_folder.path() + u"/ggml-silero-v6.2.0.bin"_s; }

private:
    // Constructed before the constructor's body runs, which is why path() can already be used
    // there.
    TempDir m_folder;
};

// 38,400 samples are the 2.4 seconds quoted in the decision texts, at 16,000 samples a second.
const std::vector<float> kTwoPointFourSeconds(38'400, 0.0f);

} // namespace

TEST(SenseVoiceSilenceVote, tokensAreRunsOfLettersMarksAndDigits) {
    struct Case {
        QString text;
        QStringList tokens;
    };
    // Tokens come out in lower case, with full-width letters narrowed and combining marks
    // composed, so "cafe" plus an acute accent is one token ending in a single é. Punctuation,
    // blanks and emoji separate tokens and are dropped, while two kana side by side stay one
    // token.
    const Case cases[] = {
        {u"The"_s, {u"the"_s}},
        {u"THE."_s, {u"the"_s}},
        {u"the end"_s, {u"the"_s, u"end"_s}},
        {u"\uff54\uff48\uff45"_s, {u"the"_s}},
        {u"\u3053\u305d"_s, {u"\u3053\u305d"_s}},
        {u"\u3053\u3001\u305d"_s, {u"\u3053"_s, u"\u305d"_s}},
        {u"I, i!"_s, {u"i"_s, u"i"_s}},
        {u"cafe\u0301 42"_s, {u"caf\u00e9"_s, u"42"_s}},
        {u"\U0001F600the\U0001F600"_s, {u"the"_s}},
        {u"..."_s, {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SenseVoiceSilenceVote::tokens(c.text), c.tokens);
    }
}

TEST(SenseVoiceSilenceVote, onlySilenceWordsNeedsAtLeastOneTokenAndNothingElse) {
    struct Case {
        QString text;
        bool only;
    };
    // Whole tokens are compared, so "them" doesn't count for containing "the", and two kana that
    // each count alone don't when written together. A text without tokens gives false, so empty
    // text is never put to the vote.
    const Case cases[] = {
        {u"The"_s, true},
        {u"THE."_s, true},
        {u"\uff54\uff48\uff45"_s, true},
        {u"\u6211"_s, true},
        {u"i the \uadf8 \u6211 \u3053 \u305d \u3046"_s, true},
        {u"\u3053"_s, true},
        {u"the end"_s, false},
        {u"\u3053\u305d"_s, false},
        {u"them"_s, false},
        {u"..."_s, false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SenseVoiceSilenceVote::isOnlySilenceWords(c.text), c.only);
    }
}

TEST(SenseVoiceSilenceVote, eachDecisionCarriesItsExactReasonAndFreesWhatItMade) {
    const SileroModelFile model;
    struct Case {
        const char* name;
        QString text;
        // A pointer, so that the cases share one buffer instead of copying it.
        const std::vector<float>* samples;
        bool withModel;
        bool failContext;
        bool failDetection;
        int regions;
        Decision expected;
        QStringList calls;
    };
    const std::vector<float> none;
    // The order matters: the two frees come last, segments before the context they came from.
    // Failure cases expect a leading part of this list.
    const QStringList everyCall {u"virevid_vad_default_context_params"_s,
                                 u"virevid_vad_init_from_file_with_params"_s,
                                 u"virevid_vad_default_params"_s,
                                 u"virevid_vad_segments_from_samples"_s,
                                 u"virevid_vad_segments_n_segments"_s,
                                 u"virevid_vad_free_segments"_s,
                                 u"virevid_vad_free"_s};
    // Cases settled by the text, the missing audio or the missing model expect no library call at
    // all. If the context can't be created, the list stops after the second call, as there is
    // nothing to free. If detection fails, there are no segments to count or free, but the context
    // must still be released.
    const Case cases[] = {
        {"no speech found", u"\u6211"_s, &kTwoPointFourSeconds, true, false, false, 0,
         Decision::noText(u"only silence words (1) and Silero found no speech region in 2.4s @0.3"_s), everyCall},
        {"speech found", u"the, the"_s, &kTwoPointFourSeconds, true, false, false, 3,
         Decision::keep(u"only silence words, but Silero found 3 speech region(s) @0.3"_s), everyCall},
        {"no audio in memory", u"i"_s, &none, true, false, false, 0,
         Decision::keep(u"only silence words, audio vote unavailable (audio not in memory) — a vote we could not "
                        "take must not delete text"_s),
         {}},
        {"no model", u"the"_s, &kTwoPointFourSeconds, false, false, false, 0,
         Decision::keep(u"only silence words, audio vote unavailable (no bundled Silero model) — a vote we could "
                        "not take must not delete text"_s),
         {}},
        {"the context cannot be created", u"the"_s, &kTwoPointFourSeconds, true, true, false, 0,
         Decision::keep(u"only silence words, audio vote unavailable (Silero context could not be created) — a vote "
                        "we could not take must not delete text"_s),
         everyCall.mid(0, 2)},
        {"the detection fails", u"the"_s, &kTwoPointFourSeconds, true, false, true, 0,
         Decision::keep(u"only silence words, audio vote unavailable (virevid_vad_segments_from_samples failed) — a "
                        "vote we could not take must not delete text"_s),
         everyCall.mid(0, 4) + QStringList {u"virevid_vad_free"_s}},
        {"not only silence words", u"the end"_s, &kTwoPointFourSeconds, true, false, false, 0,
         Decision::notApplicable(), {}},
        {"only punctuation", u"..."_s, &kTwoPointFourSeconds, true, false, false, 0, Decision::notApplicable(), {}},
        {"an empty text", QString(), &kTwoPointFourSeconds, true, false, false, 0, Decision::notApplicable(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so the call list and the counters start empty.
        FakeVirevidRuntime runtime;
        runtime.failContextCreation = c.failContext;
        runtime.failDetection = c.failDetection;
        runtime.regionCount = c.regions;
        const SenseVoiceSilenceVote vote(runtime);
        const std::optional<QString> modelPath = c.withModel ? std::optional<QString>(model.path()) : std::nullopt;
        EXPECT_EQ(vote.vote(c.text, *c.samples, modelPath), c.expected);
        EXPECT_EQ(runtime.calls(), c.calls);
        EXPECT_EQ(runtime.contextsFreed(), runtime.contextsCreated());
        EXPECT_EQ(runtime.segmentsFreed(), runtime.segmentsCreated());
        EXPECT_EQ(runtime.badFrees(), 0);
    }
}

TEST(SenseVoiceSilenceVote, detectorGetsTheVoteSettingsOverTheLibraryDefaults) {
    const SileroModelFile model;
    FakeVirevidRuntime runtime;
    // Set apart from what the vote asks for, to tell overridden fields from kept ones: 8 threads
    // must become 1 and the GPU must be switched off, while device 2 and the overlap of 0.25 must
    // come through untouched.
    runtime.contextDefaults = {8, true, 2};
    runtime.detectionDefaults.samples_overlap = 0.25f;
    runtime.regionCount = 1;
    const SenseVoiceSilenceVote vote(runtime);
    EXPECT_EQ(vote.detectSpeech(kTwoPointFourSeconds, model.path()), SpeechVote::speech(1));

    EXPECT_EQ(runtime.modelPath(), model.path());
    const VirevidVadContextParams context = runtime.contextParams().value();
    EXPECT_EQ(context.n_threads, 1);
    EXPECT_FALSE(context.use_gpu);
    EXPECT_EQ(context.gpu_device, 2);
    const VirevidVadParams params = runtime.detectionParams().value();
    EXPECT_FLOAT_EQ(params.threshold, 0.3f);
    EXPECT_EQ(params.min_speech_duration_ms, 250);
    EXPECT_EQ(params.min_silence_duration_ms, 800);
    EXPECT_FLOAT_EQ(params.max_speech_duration_s, 28.0f);
    EXPECT_EQ(params.speech_pad_ms, 300);
    EXPECT_FLOAT_EQ(params.samples_overlap, 0.25f);
    // The same address, not just equal values: the detector reads the caller's buffer without a
    // copy.
    EXPECT_EQ(runtime.samples(), kTwoPointFourSeconds.data());
    EXPECT_EQ(runtime.sampleCount(), 38'400);
    EXPECT_TRUE(runtime.detectionContextLive());
}

TEST(SenseVoiceSilenceVote, aModelPathThatIsNoFileIsNoModel) {
    FakeVirevidRuntime runtime;
    const SenseVoiceSilenceVote vote(runtime);
    const TempDir folder;
    // An empty path, a missing file and a folder are all treated as no model, before any library
    // call.
    for (const QString& path : {QString(), folder.path() + u"/missing.bin"_s, folder.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(vote.detectSpeech(kTwoPointFourSeconds, path),
                  SpeechVote::unavailable(u"no bundled Silero model"_s));
    }
    EXPECT_TRUE(runtime.calls().isEmpty());
}

// The library counts samples in a 32-bit int. A longer buffer is reserved
// address space only (its pages are never touched), so the test costs no
// memory.
TEST(SenseVoiceSilenceVote, aBufferPastTheDetectorsCountKeepsTheText) {
    const SileroModelFile model;
    // One more than an int can hold, 2,147,483,648 samples, or 8 GiB of floats.
    const std::size_t count = static_cast<std::size_t>(std::numeric_limits<int>::max()) + 1;
    void* reserved = mmap(nullptr, count * sizeof(float), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not a null pointer.
    ASSERT_NE(reserved, MAP_FAILED);
    const std::span<const float> samples(static_cast<const float*>(reserved), count);

    FakeVirevidRuntime runtime;
    const SenseVoiceSilenceVote vote(runtime);
    EXPECT_EQ(vote.vote(u"the"_s, samples, model.path()),
              Decision::keep(u"only silence words, audio vote unavailable (audio longer than the detector's 32-bit "
                             "sample count) — a vote we could not take must not delete text"_s));
    EXPECT_TRUE(runtime.calls().isEmpty());
    // Exactly the largest int is still accepted and passed on whole, so the limit is not off by
    // one.
    EXPECT_EQ(vote.detectSpeech(samples.first(count - 1), model.path()), SpeechVote::noSpeech());
    EXPECT_EQ(runtime.sampleCount(), std::numeric_limits<int>::max());
    // One context in total, from the second call; the refused buffer never got that far.
    EXPECT_EQ(runtime.contextsFreed(), 1);
    // The span points into this mapping, so it may only go after the last vote on it.
    munmap(reserved, count * sizeof(float));
}

TEST(SenseVoiceSilenceVote, decideVotesOffTheCallersThread) {
    const SileroModelFile model;
    FakeVirevidRuntime runtime;
    const SenseVoiceSilenceVote vote(runtime);
    // Shared ownership lets the samples outlive the caller while the vote runs on another thread.
    const auto samples = std::make_shared<const std::vector<float>>(kTwoPointFourSeconds);
    EXPECT_EQ(runTask(vote.decide(u"\u6211"_s, samples, model.path())),
              Decision::noText(u"only silence words (1) and Silero found no speech region in 2.4s @0.3"_s));
    ASSERT_TRUE(runtime.detectionThread());
    EXPECT_NE(*runtime.detectionThread(), std::this_thread::get_id());
    EXPECT_EQ(runtime.contextsFreed(), 1);
    // A null buffer counts as audio that is not in memory and keeps the text, just as an empty one
    // does.
    EXPECT_EQ(runTask(vote.decide(u"i"_s, nullptr, model.path())),
              Decision::keep(u"only silence words, audio vote unavailable (audio not in memory) — a vote we could "
                             "not take must not delete text"_s));
}

// A vote nobody awaits any more still runs on the pool: the object waits
// for it before it goes, so the vote never reaches a runtime that is gone.
TEST(SenseVoiceSilenceVote, destructionWaitsForAVoteStillRunning) {
    const SileroModelFile model;
    FakeVirevidRuntime runtime;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the vote inside the detector until the test lets it go. The shared future is copied
    // into the lambda, which keeps the lambda copyable, as std::function requires.
    runtime.duringDetection = [&entered, released] {
        entered.set_value();
        released.wait();
    };
    auto vote = std::make_unique<SenseVoiceSilenceVote>(runtime);
    const auto samples = std::make_shared<const std::vector<float>>(kTwoPointFourSeconds);
    {
        // Started and let go at once, as a caller that went away would.
        [[maybe_unused]] auto task = vote->decide(u"\u6211"_s, samples, model.path());
    }
    // Waits until the vote is really inside the detector; otherwise the object might be destroyed
    // before the vote has begun, and the test would show nothing.
    entered.get_future().wait();

    // Destroyed on a second thread, because the destructor blocks until the detector returns and
    // this thread is the one that must release it. Resetting here directly would deadlock.
    std::future<void> destroyed = std::async(std::launch::async, [&vote] { vote.reset(); });
    // Still blocked after 100 ms, which shows the destructor waiting for the vote.
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    destroyed.wait();
    // The vote ran to its end, including its cleanup, before the object was gone.
    EXPECT_EQ(runtime.contextsFreed(), 1);
}

TEST(SenseVoiceSilenceVote, theModelIsFoundAmongTheProgramsResources) {
    const TempDir executableFolder;
    const ResourceLocator resources(executableFolder.path());
    // Without the file there is no path at all, rather than a path to nothing.
    EXPECT_EQ(SenseVoiceSilenceVote::bundledModelPath(resources), std::nullopt);
    ASSERT_TRUE(QDir(executableFolder.path()).mkpath(u"data/models"_s));
    const QString path = executableFolder.path() + u"/data/models/ggml-silero-v6.2.0.bin"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Left empty on purpose: finding the model depends on the file being there, not on its
    // content.
    file.close();
    EXPECT_EQ(SenseVoiceSilenceVote::bundledModelPath(resources), path);
}
