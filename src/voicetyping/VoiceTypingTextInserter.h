#pragma once

#include "platform/apps/RunningApplications.h"
#include "voicetyping/VoiceTypingPasteTarget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// How an insertion of a dictation's text ended.
struct VoiceTypingInsertionResult {
    enum class Status {
        // The paste chord was posted into the target.
        inserted,
        // No automatic paste; the transcript is on the clipboard unless
        // another writer replaced it, and the user is told.
        copiedButCouldNotPaste,
        // Superseded or cancelled; nothing is shown.
        cancelled,
    };
    Status status = Status::cancelled;
    // A localised text for the user; only for copiedButCouldNotPaste.
    std::optional<QString> message;
    // A machine-readable outcome for the diagnostics ("inserted",
    // "clipboard_changed", ...).
    QString diagnosticCode;
    bool operator==(const VoiceTypingInsertionResult&) const = default;
};

// "inserted", "copiedButCouldNotPaste", "cancelled": the case names, as the
// paste trace writes them.
QString rawText(VoiceTypingInsertionResult::Status status);

// Puts a dictation's final text into the application the user dictated
// into. One insertion runs at a time; a later one waits while its session
// is still current and is cancelled once it is not. Never throws: failures
// and cancellation become results. GUI thread.
class VoiceTypingTextInserter {
public:
    // Whether the dictation the text belongs to is still the current one;
    // asked after every wait.
    using SessionQuestion = std::function<bool()>;
    // Run once, right after the paste chord was posted.
    using PasteAction = std::function<void()>;

    virtual ~VoiceTypingTextInserter() = default;
    // `dictationStartPID` is the application frontmost when the dictation
    // started (its process, or its window when it publishes no process id),
    // used only for `dictationStartApp`. A stop request is honoured
    // until the paste is posted; after it the insertion runs to its end.
    virtual QCoro::Task<VoiceTypingInsertionResult> insert(QString text, std::optional<ApplicationTarget> dictationStartPID,
                                                           VoiceTypingPasteTarget pasteTarget,
                                                           SessionQuestion isSessionCurrent,
                                                           PasteAction onPasteIssued, std::stop_token stop = {}) = 0;
};
