#pragma once

#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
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

struct FocusedElement;

// Types a live dictation's text into the application the user dictates into
// as the live session's text grows, and brings it to the final text at the
// end. One per dictation session. GUI thread.
class VoiceTypingStreamingTextInserter {
public:
    // What recognises the bound focused element again when the accessibility
    // bus hands out a new object for it. Geometry in half points.
    struct FocusSignature {
        std::optional<QString> role;
        std::optional<QString> subrole;
        std::optional<QString> identifier;
        std::optional<qint64> positionX;
        std::optional<qint64> positionY;
        std::optional<qint64> width;
        std::optional<qint64> height;
        bool operator==(const FocusSignature&) const = default;

        static FocusSignature capture(const FocusedElement& element);
        // Same role and subrole, then the same non-empty identifier when both
        // have one, else the same full geometry.
        static bool matches(const FocusSignature& captured, const FocusSignature& bound);
        bool hasIdentifier() const;
        bool hasGeometry() const;
    };

    virtual ~VoiceTypingStreamingTextInserter() = default;
    // Binds the application frontmost now, when the target waits for the
    // key release; otherwise does nothing. Called once, at key release.
    virtual void bindTargetAtKeyRelease() = 0;
    // Brings the typed text to the whole live `text`: deletes what changed
    // and types the new tail. `onFirstKeystroke` runs once after the first
    // character was posted. True when the target now shows exactly `text`.
    virtual QCoro::Task<bool> update(QString text, std::function<void()> onFirstKeystroke = {}) = 0;
    // Brings the typed text to `text` (and submits it when auto-submit is on).
    virtual QCoro::Task<VoiceTypingLiveInsertionDisposition> commitFinalText(QString text) = 0;
    // The text typed into the target so far.
    virtual QString displayedText() const = 0;
    // Why the inserter fell back, when it did.
    virtual std::optional<QString> fallbackReason() const = 0;
};

// Makes the live inserter of a dictation session at its start.
class VoiceTypingStreamingTextInserterFactory {
public:
    virtual ~VoiceTypingStreamingTextInserterFactory() = default;
    // `bindAtKeyRelease`: the paste target is the application frontmost at
    // delivery, so the target is bound when the trigger key is released.
    virtual std::shared_ptr<VoiceTypingStreamingTextInserter> make(bool bindAtKeyRelease) = 0;
};
