#include "fakes/voicetyping/FakeVoiceTypingStreamingTextInserter.h"

QCoro::Task<bool> FakeVoiceTypingStreamingTextInserter::update(QString text, std::function<void()> onFirstKeystroke) {
    updates.append(text);
    const bool answer = updateAnswer;
    if (answer) {
        if (onFirstKeystroke && !text.isEmpty() && displayed.isEmpty())
            onFirstKeystroke();
        displayed = text;
    }
    co_return answer;
}

QCoro::Task<VoiceTypingLiveInsertionDisposition> FakeVoiceTypingStreamingTextInserter::commitFinalText(QString text) {
    commits.append(text);
    const VoiceTypingLiveInsertionDisposition answer = disposition;
    co_return answer;
}
