// The end of a dictation's live stream when its capture ends or is
// abandoned: the session's own analyser session goes, a note's run that took
// the engine keeps it, and another session's record stays.
#include "state/VirevidState.h"

#include "AppleSpeechRunScene.h"
#include "LivePreviewProbe.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace live_stream_teardown_test {

// The engine needs a callback for its updates. This one finishes at once and drops them, as the
// tests here judge a teardown by what the engine and the state hold afterwards.
QCoro::Task<> ignoreTeardownUpdate(AppleSpeechLiveTranscriptionUpdate) {
    co_return;
}

TEST(VirevidStateLiveStreamTeardown, theSessionsOwnAnalyserSessionIsCancelled) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true);
    // The engine's session is started under the dictation's own id. That match sets this test
    // apart from the next one, where the engine runs under a different id and is left alone.
    const QUuid session = scene.live->sessionID;
    scene.speech.script({FakeSystemSpeech::finalResult(u"hello"_s, 0, 1)}).holdResults = true;
    runTask(scene.speech.engine()->startLiveSession(u"en_US"_s, session, ignoreTeardownUpdate));
    // Set by hand, so that the check at the end shows the cancel clearing the flag and not a flag
    // that was never set.
    scene.state->voiceTyping().voiceTypingLivePreviewSinkInstalled = true;
    LivePreviewProbe preview(harness, *scene.state);
    preview.startRun(session);

    runTask(scene.state->voiceTyping().cancelVoiceTypingCapture(session));

    EXPECT_FALSE(scene.speech.engine()->hasActiveLiveSession());
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
    EXPECT_FALSE(scene.state->voiceTyping().appleSpeechLiveInserterBySession.contains(session));
    EXPECT_FALSE(scene.state->voiceTyping().voiceTypingLivePreviewSinkInstalled);
    EXPECT_EQ(preview.endReasons(session), QStringList{u"cancelled"_s});
}

// A note's run took the engine during the hold: ending the dictation's
// capture must not end that run.
TEST(VirevidStateLiveStreamTeardown, aNotesRunThatTookTheEngineKeepsIt) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true);
    const QUuid session = scene.live->sessionID;
    // Two ids are in play: the capture is cancelled under the dictation's, while the engine runs
    // under this one.
    const QUuid notesRun = QUuid::createUuid();
    scene.speech.script({FakeSystemSpeech::finalResult(u"the note"_s, 0, 1)}).holdResults = true;
    runTask(scene.speech.engine()->startLiveSession(u"en_US"_s, notesRun, ignoreTeardownUpdate));

    runTask(scene.state->voiceTyping().cancelVoiceTypingCapture(session));

    EXPECT_EQ(scene.speech.engine()->activeGeneration(), notesRun);
    EXPECT_TRUE(scene.speech.engine()->hasActiveLiveSession());
    // The generation shows who holds the engine. This shows that its analyser was not asked to
    // cancel either.
    EXPECT_EQ(scene.speech.analyzers.analyzers.front()->cancelCount, 0);
    // Leaving the engine alone does not spare the dictation's own record, which still goes.
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
}

// The cancel names a session that is not the live record's owner. What belongs to the named
// session ends, here its preview run and the sink flag, while the owner's record and inserter
// stay.
TEST(VirevidStateLiveStreamTeardown, anotherSessionsRecordAndInserterStay) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true);
    const QUuid owner = scene.live->sessionID;
    const QUuid other = QUuid::createUuid();
    scene.state->voiceTyping().voiceTypingLivePreviewSinkInstalled = true;
    LivePreviewProbe preview(harness, *scene.state);
    preview.startRun(other);

    runTask(scene.state->voiceTyping().cancelVoiceTypingCapture(other));

    // Compares with the scene's own record, so a replacement made during the cancel would fail as
    // well.
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, scene.live);
    EXPECT_TRUE(scene.state->voiceTyping().appleSpeechLiveInserterBySession.contains(owner));
    EXPECT_FALSE(scene.state->voiceTyping().voiceTypingLivePreviewSinkInstalled);
    EXPECT_EQ(preview.endReasons(other), QStringList{u"cancelled"_s});
}

} // namespace live_stream_teardown_test
