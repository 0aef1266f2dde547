#pragma once

#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QString>

#include <optional>

// How the live insertion of a dictation ended when its final text came.
enum class VoiceTypingLiveInsertionDisposition {
    // The typed text was brought to the final text.
    completed,
    // The inserter fell back to one paste of the whole text.
    fallbackToAtomicPaste,
    // The partial text typed so far was kept.
    partialTextPreserved,
};

inline size_t qHash(VoiceTypingLiveInsertionDisposition disposition, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(disposition), seed);
}

// The diagnostics outcome of a disposition: "ok", "atomic_paste_fallback",
// "partial_text_preserved".
inline QString voiceTypingLiveInsertionOutcome(VoiceTypingLiveInsertionDisposition disposition) {
    switch (disposition) {
    case VoiceTypingLiveInsertionDisposition::completed:
        return QStringLiteral("ok");
    case VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste:
        return QStringLiteral("atomic_paste_fallback");
    case VoiceTypingLiveInsertionDisposition::partialTextPreserved:
        return QStringLiteral("partial_text_preserved");
    }
    return QStringLiteral("ok");
}

// Types a live dictation's text into the application the user dictates into
// as the live session's text grows, and brings it to the final text at the
// end. One per dictation session. GUI thread.
class VoiceTypingStreamingTextInserter {
public:
    virtual ~VoiceTypingStreamingTextInserter() = default;
    // Brings the typed text to `text` (and submits it when auto-submit is on).
    virtual QCoro::Task<VoiceTypingLiveInsertionDisposition> commitFinalText(QString text) = 0;
    // The text typed into the target so far.
    virtual QString displayedText() const = 0;
    // Why the inserter fell back, when it did.
    virtual std::optional<QString> fallbackReason() const = 0;
};
