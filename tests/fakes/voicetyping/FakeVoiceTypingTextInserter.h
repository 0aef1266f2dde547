#pragma once

#include "voicetyping/VoiceTypingTextInserter.h"

#include <QList>

#include <functional>
#include <optional>

// Answers the scripted result and keeps every request. Like the real
// inserter it asks the session question before it starts (a false answer
// cancels with "session_superseded_before_prepare") and runs the paste
// action when the scripted result is an insertion.
class FakeVoiceTypingTextInserter final : public VoiceTypingTextInserter {
public:
    struct Request {
        QString text;
        std::optional<ApplicationTarget> dictationStartPID;
        VoiceTypingPasteTarget pasteTarget = VoiceTypingPasteTarget::dictationStartApp;
        // What the session question answered when the request came.
        bool sessionWasCurrent = false;
    };

    QCoro::Task<VoiceTypingInsertionResult> insert(QString text, std::optional<ApplicationTarget> dictationStartPID,
                                                   VoiceTypingPasteTarget pasteTarget,
                                                   SessionQuestion isSessionCurrent, PasteAction onPasteIssued,
                                                   std::stop_token stop) override;

    VoiceTypingInsertionResult result{VoiceTypingInsertionResult::Status::inserted, std::nullopt,
                                      QStringLiteral("inserted")};
    QList<Request> requests;
    // Runs as a request comes, before the answer.
    std::function<void()> onInsert;
    SessionQuestion lastSessionQuestion;
};
