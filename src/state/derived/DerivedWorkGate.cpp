/*
 * Decides from a note's transcription status and two flags whether derived work may use its text,
 * and words the log line of a refusal. hasCommittedTranscript collects these from a note and hands
 * them to derivedWorkGate, which holds the rules.
 */
#include "state/derived/DerivedWorkGate.h"

#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"

using namespace Qt::Literals::StringLiterals;

DerivedWorkGateDecision derivedWorkGate(const DerivedWorkGateInput& input, QStringView kind) {
    const QString prefix =
        u"[DerivedWork] "_s + kind.toString() + u" skipped: message "_s + StoredJson::uuidText(input.noteID);
    // The status is judged before the flags, so a failed note that also shows a placeholder is
    // logged as ended failed.
    switch (input.resolvedStatus) {
    case MessageTranscriptionStatus::noSpeech:
        return {false, prefix + u" ended no_speech"_s};
    case MessageTranscriptionStatus::failed:
        return {false, prefix + u" ended failed"_s};
    case MessageTranscriptionStatus::normal:
        break;
    }
    if (input.isShowingStatusPlaceholder || input.isReTranscriptionAbandoned)
        return {false, prefix + u" has no committed transcript (cancelled retry / placeholder)"_s};
    return {true, std::nullopt};
}

// Returns the whole decision, log line included, not a bare bool.
DerivedWorkGateDecision hasCommittedTranscript(const Message& note, QStringView kind, bool isReTranscriptionAbandoned) {
    return derivedWorkGate({note.id(), resolvedTranscriptionStatus(note), isShowingStatusPlaceholder(note),
                            isReTranscriptionAbandoned},
                           kind);
}
