#include "state/voicetyping/VoiceTypingState.h"

#include "StateHarness.h"
#include "library/record/Message.h"
#include "state/recording/RecordingState.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<Message> makeSessionNote(MessageSourceType source, bool deleted = false) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setIsDeleted(deleted);
    return note;
}

} // namespace

// Each given id is compared with its own slot only.
TEST(VoiceTypingSessionRecords, sessionIsCurrentOnlyWhileEachGivenIdHoldsItsSlot) {
    StateHarness harness;
    auto state = harness.makeState();
    VoiceTypingState& voiceTyping = state->voiceTyping();
    const QUuid fn = QUuid::createUuid();
    const QUuid shortcut = QUuid::createUuid();
    struct Case {
        const char* name;
        std::optional<QUuid> fnSlot, shortcutSlot, fnGiven, shortcutGiven;
        bool expected;
    };
    const Case cases[] = {
        {"no ids, empty slots", {}, {}, {}, {}, true},
        {"no ids, busy slots", fn, shortcut, {}, {}, true},
        {"trigger id against an empty slot", {}, {}, fn, {}, false},
        {"trigger id in its slot", fn, {}, fn, {}, true},
        {"trigger id found only in the shortcut slot", {}, fn, fn, {}, false},
        {"shortcut id in its slot", {}, shortcut, {}, shortcut, true},
        {"shortcut id found only in the trigger slot", shortcut, {}, {}, shortcut, false},
        {"both in their slots", fn, shortcut, fn, shortcut, true},
        {"one of two replaced", fn, QUuid::createUuid(), fn, shortcut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voiceTyping.fnSessionID = c.fnSlot;
        voiceTyping.shortcutVoiceTypingSessionID = c.shortcutSlot;
        EXPECT_EQ(voiceTyping.isVoiceTypingSessionCurrent(c.fnGiven, c.shortcutGiven), c.expected);
    }
}

// Only dictation notes are bound, to the given session or else to the one
// whose recording runs; a note in the recycle bin is no longer found.
TEST(VoiceTypingSessionRecords, bindsDictationNotesAndFindsThemUntilRecycled) {
    StateHarness harness;
    auto state = harness.makeState();
    VoiceTypingState& voiceTyping = state->voiceTyping();
    const QUuid session = QUuid::createUuid();
    const QUuid running = QUuid::createUuid();
    const auto dictation = makeSessionNote(MessageSourceType::fnQuick);
    const auto fromRecording = makeSessionNote(MessageSourceType::fnQuick);
    const auto recorded = makeSessionNote(MessageSourceType::recorded);
    const auto imported = makeSessionNote(MessageSourceType::imported);
    const auto meeting = makeSessionNote(MessageSourceType::meeting);
    setLibrary(*state, {dictation, fromRecording, recorded, imported, meeting});

    voiceTyping.attachVoiceTypingSession(*fromRecording, std::nullopt); // no recording session: nothing
    EXPECT_TRUE(voiceTyping.voiceTypingSessionByMessageID.isEmpty());
    for (const auto& other : {recorded, imported, meeting})
        voiceTyping.attachVoiceTypingSession(*other, session);
    EXPECT_TRUE(voiceTyping.voiceTypingSessionByMessageID.isEmpty());

    voiceTyping.attachVoiceTypingSession(*dictation, session);
    state->recording().currentRecordingVoiceTypingSessionID = running;
    voiceTyping.attachVoiceTypingSession(*fromRecording, std::nullopt);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(session), dictation);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(running), fromRecording);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(QUuid::createUuid()), nullptr);

    dictation->setIsDeleted(true);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(session), nullptr);

    voiceTyping.clearVoiceTypingSessionState(running);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(running), nullptr);
    EXPECT_EQ(voiceTyping.voiceTypingSessionByMessageID.value(dictation->id()), session);
}
