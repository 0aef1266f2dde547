/*
 * Checks which gate operation the state picks for a note and how long that operation waits. Each
 * case makes a fresh note, registers it as a dictation if asked, and puts it to one shared state.
 * The answer is compared with the table and then passed on to the timeout lookup.
 */
#include "app/state/VirevidState.h"

#include "StateHarness.h"
#include "library/record/Message.h"
#include "recognition/dispatch/DispatchPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each call draws a new random id, so a session registered for one case's note can't match the
// note of a later case, although the state is shared.
std::shared_ptr<Message> note(MessageSourceType source) {
    return std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
}

} // namespace

// A dictation's note is voice typing whatever its source; only then does the
// source decide between a recording and a file.
TEST(VirevidState, dispatchKindPrefersTheDictationThenTheRecording) {
    StateHarness harness;
    auto state = harness.makeState();
    struct Case {
        MessageSourceType source;
        bool dictation;
        TranscriptionGateOperation expected;
    };
    // Without a dictation, only recorded gives recordingTranscription; fnQuick, imported and
    // meeting notes all fall to fileTranscription.
    const Case cases[] = {
        {MessageSourceType::recorded, true, TranscriptionGateOperation::voiceTyping},
        {MessageSourceType::fnQuick, true, TranscriptionGateOperation::voiceTyping},
        {MessageSourceType::recorded, false, TranscriptionGateOperation::recordingTranscription},
        {MessageSourceType::fnQuick, false, TranscriptionGateOperation::fileTranscription},
        {MessageSourceType::imported, false, TranscriptionGateOperation::fileTranscription},
        {MessageSourceType::meeting, false, TranscriptionGateOperation::fileTranscription},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(messageSourceTypeRawText(c.source).toStdString() + (c.dictation ? " dictation" : ""));
        const auto n = note(c.source);
        // The session's value is a random id too, so the expected result can rest only on the
        // note's id being a key.
        if (c.dictation)
            state->voiceTypingSessionByMessageID.insert(n->id(), QUuid::createUuid());
        EXPECT_EQ(state->transcriptionGateOperation(*n), c.expected);
        // For example, fnQuick without a dictation gives fileTranscription and so 300 seconds,
        // while with one it gives voiceTyping and 10.
        EXPECT_EQ(transcriptionGateWaitTimeoutSeconds(state->transcriptionGateOperation(*n)),
                  c.expected == TranscriptionGateOperation::voiceTyping              ? 10.0
                  : c.expected == TranscriptionGateOperation::recordingTranscription ? 120.0
                                                                                     : 300.0);
    }
}
