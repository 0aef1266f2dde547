/*
 * Checks two kinds of record that live dictation keeps per session: first-stage flags that can
 * each be claimed once, and the maps in the voice typing state that hold a session's entries. The
 * first test claims stages directly on flag objects and needs no harness. The second fills the
 * maps for two sessions, forgets one of them with a single call and then reads the keys of each
 * map. Both put two owners side by side, so that a claim or a removal reaching the wrong one shows
 * up.
 */
#include "state/LiveSessionRecords.h"

#include "StateHarness.h"
#include "support/PrintTo.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// However many partial results arrive, each first stage is recorded once
// per session, and a new session starts with none recorded.
TEST(LiveVoiceTypingStageFlags, eachStageIsClaimedOncePerSession) {
    const LiveVoiceTypingStage stages[] = {LiveVoiceTypingStage::firstPartialReady,
                                           LiveVoiceTypingStage::firstConfirmedReady,
                                           LiveVoiceTypingStage::firstTextInserted};
    Qwen3ASR17BLiveVoiceTypingState qwen;
    AppleSpeechLiveVoiceTypingState apple;
    for (const LiveVoiceTypingStage stage : stages) {
        SCOPED_TRACE(liveVoiceTypingStageRawText(stage).toStdString());
        // Five claims of one stage stand for repeated results: the first returns true and the
        // other four false, so the sum is 1.
        int recorded = 0;
        for (int result = 0; result < 5; ++result)
            recorded += qwen.claim(stage) ? 1 : 0;
        EXPECT_EQ(recorded, 1);
        // The stage was just used up in the other state and is still granted here, so the flags
        // belong to each object and are not shared.
        EXPECT_TRUE(apple.claim(stage));
    }
    EXPECT_EQ(static_cast<const LiveVoiceTypingStageFlags&>(qwen), (LiveVoiceTypingStageFlags{true, true, true}));
    EXPECT_TRUE(AppleSpeechLiveVoiceTypingState{}.claim(LiveVoiceTypingStage::firstPartialReady));
    EXPECT_EQ(liveVoiceTypingStageRawText(LiveVoiceTypingStage::firstTextInserted), u"first_text_inserted"_s);
}

TEST(VirevidState, forgettingADictationRemovesOnlyItsOwnEntries) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid old = QUuid::createUuid();
    const QUuid current = QUuid::createUuid();
    const QUuid oldNote = QUuid::createUuid();
    const QUuid currentNote = QUuid::createUuid();
    using Disposition = VoiceTypingState::VoiceTypingLiveInsertionDisposition;
    // Both sessions get the same entries, so only the ID can decide which ones go.
    for (const QUuid& session : {old, current}) {
        state->voiceTyping().quietInputExplanationBySession.insert(session, {});
        state->voiceTyping().voiceTypingPasteboardChangeCountAtStart.insert(session, 3);
        state->voiceTyping().voiceTypingTargetPIDBySession.insert(session, 42);
        // A null value still makes an entry, and the checks below compare keys, so the null ones
        // count like the rest.
        state->voiceTyping().voiceTypingTailConfigurationBySession.insert(session, nullptr);
        state->voiceTyping().qwen3ASR17BLiveInserterBySession.insert(session, nullptr);
        state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.insert(session, Disposition::completed);
        state->voiceTyping().appleSpeechLiveInserterBySession.insert(session, nullptr);
        state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.insert(session, Disposition::partialTextPreserved);
        state->voiceTyping().voiceTypingLanguageAtStartBySession.insert(session, TranscriptionLanguage::german);
    }
    // This map runs the other way: the note is the key and the session the value, so the entry to
    // forget has to be found by its value.
    state->voiceTyping().voiceTypingSessionByMessageID.insert(oldNote, old);
    state->voiceTyping().voiceTypingSessionByMessageID.insert(currentNote, current);

    state->voiceTyping().forgetVoiceTypingSession(old);

    // Comparing the whole key list proves both halves at once: the old entry is gone and the
    // current one is still there. A per-session map added to the state needs an insert above and a
    // check here, or a leftover entry goes unnoticed.
    EXPECT_EQ(state->voiceTyping().voiceTypingSessionByMessageID.keys(), QList<QUuid>{currentNote});
    EXPECT_EQ(state->voiceTyping().quietInputExplanationBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().voiceTypingPasteboardChangeCountAtStart.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().voiceTypingTargetPIDBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().voiceTypingTailConfigurationBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveInserterBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().appleSpeechLiveInserterBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.keys(), QList<QUuid>{current});
    EXPECT_EQ(state->voiceTyping().voiceTypingLanguageAtStartBySession.keys(), QList<QUuid>{current});
    EXPECT_FALSE(state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.contains(old));
}
