// A meeting track transcribed continuously by the system speech analyser:
// the stream opened only on that backend with a ready locale, its finished
// segments made final text before the caller sees them, set-up failures and
// their asset error, the close; on fake analysers, and on PocketSphinx over
// espeak-ng speech.
#include "state/meeting/MeetingState.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/LiveSessionRecords.h"
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "support/DecodedAudio.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpeechClip.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// One call of the stream's segment callback, with times in seconds. The defaulted comparison is
// exact, doubles included, so the expected times in these tests are sums that binary floating
// point holds exactly, such as 1.5 + 2.0.
struct Segment {
    QString text;
    double start = 0;
    double end = 0;
    bool operator==(const Segment&) const = default;
};

// GoogleTest finds this overload by argument lookup and uses it to print a failed comparison as
// text and times instead of raw bytes.
void PrintTo(const Segment& segment, std::ostream* out) {
    *out << '"' << segment.text.toStdString() << "\" " << segment.start << "-" << segment.end;
}

// Zero means that the meeting code logged nothing at all, which is how the tests tell a quiet
// refusal from a reported failure.
int meetingASRLines(const LogCapture& log) {
    return log.countStartingWith(u"[MeetingASR]"_s);
}

// The system speech backend in English over fake analysers.
struct StreamScene {
    // The backend is seeded before make() builds the state, so the state starts with it. The first
    // list offered is what the system supports, the second what is installed.
    explicit StreamScene(const QString& backend = u"appleSpeechTranscriber"_s) : speech(harness) {
        harness.settings.seed(u"activeASRBackend"_s, backend);
        speech.offer({u"en_US"_s}, {u"en_US"_s});
    }
    // Kept apart from the constructor so that a test can still change settings, scripts or system
    // features before the state exists. It has to run before open(), which uses the state
    // unchecked.
    VirevidState& make() {
        state = std::make_unique<VirevidState>(speech.services(), true);
        state->setSelectedLanguageCode(u"en"_s);
        return *state;
    }
    // Waits for the set-up to end; an empty result means that no stream was opened. The callback
    // stores into this scene, so the scene has to outlive the stream.
    std::optional<AppleSpeechMeetingStreamHandle> open() {
        return runTask(state->meetings().startMeetingAppleSpeechStream(
            [this](const QString& text, double start, double end) { segments.push_back({text, start, end}); }));
    }

    // The order of the members matters: speech is built from the harness, and the state, which
    // uses the services of both, is destroyed before either.
    StateHarness harness;
    FakeSystemSpeech speech;
    std::unique_ptr<VirevidState> state;
    std::vector<Segment> segments;
    LogCapture log;
};

} // namespace

// The choice of backend has to be checked before the locales are asked: with Parakeet active, both
// query counters stay at zero and no analyser is created.
TEST(MeetingAppleSpeechStream, anotherBackendOpensNothingAndAsksNothing) {
    StreamScene scene(u"parakeet"_s);
    scene.make();
    EXPECT_FALSE(scene.open());
    EXPECT_EQ(scene.speech.locales.supportedQueries, 0);
    EXPECT_EQ(scene.speech.locales.installedQueries, 0);
    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    EXPECT_EQ(meetingASRLines(scene.log), 0);
}

// Finished segments arrive as final text with the analyser's own times;
// the display updates and segments without speech never reach the caller.
TEST(MeetingAppleSpeechStream, finishedSegmentsReachTheCallerAsFinalText) {
    StreamScene scene;
    // The numbers are a start and a duration, not a start and an end. The middle result holds only
    // white space and stands for a segment without speech.
    scene.speech.script({FakeSystemSpeech::finalResult(u"  Hello there.  "_s, 1.5, 2.0),
                         FakeSystemSpeech::finalResult(u" \n "_s, 4.0, 0.5),
                         FakeSystemSpeech::finalResult(u"See you."_s, 5.0, 1.0)});
    VirevidState& state = scene.make();
    const std::optional<AppleSpeechMeetingStreamHandle> handle = scene.open();
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->generation.isNull());
    // The generation is the key under which the engine knows the stream; it is valid from the
    // opening until the close or a cancel.
    EXPECT_TRUE(scene.speech.engine()->hasMeetingStream(handle->generation));
    EXPECT_TRUE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());

    EXPECT_TRUE(runTask(state.meetings().finishMeetingAppleSpeechStream(*handle)));
    // The segments are waited for, since the test does not assume that the callback has run for
    // both by the time the close returns.
    ASSERT_TRUE(spinUntil([&] { return scene.segments.size() == 2; }));
    // The text arrives trimmed and the end is start plus duration: 1.5 + 2.0 gives 3.5 and 5.0 +
    // 1.0 gives 6.0. The blank segment at 4.0 leaves no trace.
    EXPECT_EQ(scene.segments, (std::vector<Segment>{{u"Hello there."_s, 1.5, 3.5}, {u"See you."_s, 5.0, 6.0}}));
    EXPECT_FALSE(scene.speech.engine()->hasMeetingStream(handle->generation));
    EXPECT_EQ(meetingASRLines(scene.log), 0);
}

// With filler-word removal on, a segment of filler words only is silence.
TEST(MeetingAppleSpeechStream, aFillerOnlySegmentIsDropped) {
    StreamScene scene;
    scene.harness.settings.seed(u"removeFillerWordsEnabled"_s, true);
    // Both the switch and the word list are set before make(). "uh" is then removed from the first
    // segment, which leaves nothing to hand on.
    scene.harness.transcriptTextRules.fillerWords = {u"uh"_s, u"um"_s};
    scene.speech.script({FakeSystemSpeech::finalResult(u"uh"_s, 0.5, 0.4),
                         FakeSystemSpeech::finalResult(u"Budget approved."_s, 2.0, 1.0)});
    VirevidState& state = scene.make();
    const std::optional<AppleSpeechMeetingStreamHandle> handle = scene.open();
    ASSERT_TRUE(handle);
    EXPECT_TRUE(runTask(state.meetings().finishMeetingAppleSpeechStream(*handle)));
    ASSERT_TRUE(spinUntil([&] { return !scene.segments.empty(); }));
    // One more pass over the event loop gives an unwanted extra segment the chance to arrive, so
    // that the comparison below can catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.segments, (std::vector<Segment>{{u"Budget approved."_s, 2.0, 3.0}}));
}

// Only the reservation limit is shown as the asset error, with the release
// offered; other set-up failures are only logged.
TEST(MeetingAppleSpeechStream, onlyAReservationLimitAtSetUpIsPublished) {
    {
        SCOPED_TRACE("the reservations are full");
        StreamScene scene;
        // With no room for a single reservation, set-up stops at that step, before an analyser is
        // created.
        scene.speech.inventory.capacity = 0;
        VirevidState& state = scene.make();
        EXPECT_FALSE(scene.open());
        const AppleSpeechCapabilityError limit(AppleSpeechCapabilityError::Kind::reservationLimit);
        EXPECT_TRUE(scene.log.contains(u"[MeetingASR] Continuous Apple Speech setup failed: "_s + limit.userText()));
        // The same user text goes to the log and to the asset error, and only this kind of failure
        // also offers the release of reservations.
        EXPECT_EQ(state.appleSpeechAssetErrorMessage(), limit.userText());
        EXPECT_TRUE(state.appleSpeechCanReleaseReservations());
        EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    }
    {
        SCOPED_TRACE("no system speech analyser on this system: an answer, not a failure");
        StreamScene scene;
        scene.harness.osFeatures.systemSpeechAnalyzer = false;
        VirevidState& state = scene.make();
        EXPECT_FALSE(scene.open());
        // The missing system feature is recorded as the reason in the stored capability, so the
        // refusal can be explained although nothing is logged.
        EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.reason, AppleSpeechCapabilityReason::unsupportedOS);
        EXPECT_EQ(meetingASRLines(scene.log), 0);
        EXPECT_FALSE(state.appleSpeechAssetErrorMessage());
        EXPECT_FALSE(state.appleSpeechCanReleaseReservations());
    }
    {
        SCOPED_TRACE("the analyser cannot be prepared");
        StreamScene scene;
        // The error comes from preparing the analyser, after the locale has passed its checks. It
        // is logged once and does not reach the asset error, because releasing reservations would
        // not help.
        scene.speech.script().prepareError =
            SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"the model could not be loaded"_s);
        VirevidState& state = scene.make();
        EXPECT_FALSE(scene.open());
        EXPECT_EQ(scene.log.countStartingWith(u"[MeetingASR] Continuous Apple Speech setup failed: "_s), 1);
        EXPECT_FALSE(state.appleSpeechAssetErrorMessage());
    }
}

// A language without an installed model opens nothing, quietly; the answer
// is stored for the model card all the same.
TEST(MeetingAppleSpeechStream, aLocaleThatIsNotReadyOpensNothing) {
    StreamScene scene;
    // German is supported but not installed, which is the case between ready and unsupported.
    scene.speech.offer({u"en_US"_s, u"de_DE"_s}, {u"en_US"_s});
    VirevidState& state = scene.make();
    // make() has just selected English, so the language has to be changed after it and before the
    // stream is opened.
    state.setSelectedLanguageCode(u"de"_s);
    EXPECT_FALSE(scene.open());
    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    // The stored identifier is the language as requested, "de", not the system's locale name
    // "de_DE".
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.requestedLocaleIdentifier, u"de"_s);
    EXPECT_FALSE(state.systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_EQ(meetingASRLines(scene.log), 0);
}

// The engine's stale-session error does not escape as an exception: the close turns it into one
// log line and the answer false.
TEST(MeetingAppleSpeechStream, closingAGenerationTheEngineDoesNotKnowAnswersFalse) {
    StreamScene scene;
    VirevidState& state = scene.make();
    const AppleSpeechMeetingStreamHandle unknown{QUuid::createUuid(), {}};
    EXPECT_FALSE(runTask(state.meetings().finishMeetingAppleSpeechStream(unknown)));
    EXPECT_TRUE(scene.log.contains(u"[MeetingASR] Continuous Apple Speech finalization failed: "_s +
                                   AppleSpeechTranscriptionError::staleSession().userText()));
    EXPECT_EQ(meetingASRLines(scene.log), 1);
}

// A cancelled stream is gone from the engine, quietly.
TEST(MeetingAppleSpeechStream, cancellingAStreamClosesIt) {
    StreamScene scene;
    VirevidState& state = scene.make();
    const std::optional<AppleSpeechMeetingStreamHandle> handle = scene.open();
    ASSERT_TRUE(handle);
    // Asserted before the cancel, since otherwise the check after it would also pass for a stream
    // that was never registered.
    ASSERT_TRUE(scene.speech.engine()->hasMeetingStream(handle->generation));
    runTask(state.meetings().cancelMeetingAppleSpeechStream(*handle));
    EXPECT_FALSE(scene.speech.engine()->hasMeetingStream(handle->generation));
    EXPECT_EQ(meetingASRLines(scene.log), 0);
}

// The machine's PocketSphinx model hears espeak-ng speak on one track: the
// stream gives at least one finished segment with letters, inside the audio.
TEST(MeetingAppleSpeechStream, aRealStreamHearsSpeechOnPocketSphinx) {
    // Both the model and the speech program depend on the machine, so their absence skips the test
    // instead of failing it.
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "no English PocketSphinx model";
    if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
        GTEST_SKIP() << "espeak-ng is missing";
    TempDir temp;
    const QString wav = temp.path() + u"/track.wav"_s;
    ASSERT_TRUE(writeSpeechClip(wav, u"The quarterly budget was approved by the whole team."_s));
    const DecodedAudio audio = decodeAt16k(wav);
    // At 16 kHz this asks for more than one second of audio, so an empty or broken clip is noticed
    // before the recogniser is blamed.
    ASSERT_GT(audio.samples.size(), 16'000u);

    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    PocketSphinxSystemSpeech speech(harness);
    // StreamScene brings fake analysers, so this test sets up its own state. The two speech
    // services are replaced in the copy before the state is built from it.
    VirevidStateServices services = harness.services();
    services.appleSpeechCapabilityService = speech.service;
    services.appleSpeechEngine = speech.engine;
    const auto state = std::make_unique<VirevidState>(services, true);
    state->setSelectedLanguageCode(u"en"_s);
    std::vector<Segment> segments;
    // Real recognition runs here in real time, hence the explicit limits of 60 s for the opening
    // and 90 s for the close.
    const std::optional<AppleSpeechMeetingStreamHandle> handle =
        runTask(state->meetings().startMeetingAppleSpeechStream(
                    [&](const QString& text, double start, double end) { segments.push_back({text, start, end}); }),
                std::chrono::seconds(60));
    ASSERT_TRUE(handle);
    // Feeds blocks of 320 samples, 20 ms each, as a live track would. The last block may be
    // shorter: of 16,100 samples, fifty full blocks leave one of 100, and the minimum keeps the
    // span inside the buffer.
    for (std::size_t at = 0; at < audio.samples.size(); at += 320)
        handle->sampleHandler(std::span<const float>(audio.samples.data() + at,
                                                     std::min<std::size_t>(320, audio.samples.size() - at)));
    EXPECT_TRUE(runTask(state->meetings().finishMeetingAppleSpeechStream(*handle), std::chrono::seconds(90)));
    ASSERT_TRUE(spinUntil([&] { return !segments.empty(); }));
    // The wording is not compared, because a real recogniser may mishear. Only letters, ordered
    // times and an end at most half a second past the audio are required.
    for (const Segment& segment : segments) {
        EXPECT_TRUE(std::any_of(segment.text.cbegin(), segment.text.cend(), [](QChar c) { return c.isLetter(); }));
        EXPECT_GE(segment.start, 0.0);
        EXPECT_LE(segment.start, segment.end);
        EXPECT_LE(segment.end, audio.seconds() + 0.5);
    }
}
