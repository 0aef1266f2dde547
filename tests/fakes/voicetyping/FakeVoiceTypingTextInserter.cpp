/*
 * Plays one insertion without suspending: it asks whether the session is current, records the
 * request, lets the test step in through onInsert, then cancels or gives the scripted result. The
 * stop token is ignored.
 */
#include "fakes/voicetyping/FakeVoiceTypingTextInserter.h"

QCoro::Task<VoiceTypingInsertionResult> FakeVoiceTypingTextInserter::insert(QString text,
                                                                            std::optional<ApplicationTarget> dictationStartPID,
                                                                            VoiceTypingPasteTarget pasteTarget,
                                                                            SessionQuestion isSessionCurrent,
                                                                            PasteAction onPasteIssued,
                                                                            std::stop_token) {
    // Without a question the session counts as current.
    const bool current = isSessionCurrent ? isSessionCurrent() : true;
    requests.append(Request{text, dictationStartPID, pasteTarget, current});
    lastSessionQuestion = isSessionCurrent;
    // The question has been answered by now, so ending the session in here does not cancel this
    // request; a `result` changed in here is still the one a current session gets.
    if (onInsert)
        onInsert();
    if (!current) {
        co_return VoiceTypingInsertionResult{VoiceTypingInsertionResult::Status::cancelled, std::nullopt,
                                             QStringLiteral("session_superseded_before_prepare")};
    }
    if (result.status == VoiceTypingInsertionResult::Status::inserted && onPasteIssued)
        onPasteIssued();
    const VoiceTypingInsertionResult answer = result;
    co_return answer;
}
