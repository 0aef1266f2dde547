#include "fakes/voicetyping/FakeVoiceTypingTextInserter.h"

QCoro::Task<VoiceTypingInsertionResult> FakeVoiceTypingTextInserter::insert(QString text,
                                                                            std::optional<qint32> targetProcessID,
                                                                            bool frontmost,
                                                                            SessionQuestion isSessionCurrent,
                                                                            PasteAction pasteAction) {
    const bool current = isSessionCurrent ? isSessionCurrent() : true;
    requests.append(Request{text, targetProcessID, frontmost, current});
    lastSessionQuestion = isSessionCurrent;
    if (!current) {
        co_return VoiceTypingInsertionResult{VoiceTypingInsertionResult::Status::cancelled, std::nullopt,
                                             QStringLiteral("session_superseded_before_prepare")};
    }
    if (result.status == VoiceTypingInsertionResult::Status::inserted && pasteAction)
        pasteAction();
    const VoiceTypingInsertionResult answer = result;
    co_return answer;
}
