#include "fakes/voicetyping/FakeVoiceTypingStreamingTextInserter.h"

QCoro::Task<VoiceTypingLiveInsertionDisposition> FakeVoiceTypingStreamingTextInserter::commitFinalText(QString text) {
    commits.append(text);
    const VoiceTypingLiveInsertionDisposition answer = disposition;
    co_return answer;
}
