#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// How an insertion of a dictation's text ended.
struct VoiceTypingInsertionResult {
    enum class Status {
        inserted,
        // The text is on the clipboard, but the paste could not be sent.
        copiedButCouldNotPaste,
        cancelled,
    };
    Status status = Status::cancelled;
    // A text for the user, when there is one to show.
    std::optional<QString> message;
    // A machine-readable reason for the diagnostics.
    QString diagnosticCode;
    bool operator==(const VoiceTypingInsertionResult&) const = default;
};

// Puts a dictation's final text into the application the user dictated
// into. One insertion runs at a time; a later one waits while its session
// is still current and is cancelled once it is not. GUI thread.
class VoiceTypingTextInserter {
public:
    // Whether the dictation the text belongs to is still the current one.
    using SessionQuestion = std::function<bool()>;
    // Run when the paste is sent.
    using PasteAction = std::function<void()>;

    virtual ~VoiceTypingTextInserter() = default;
    // The target process is ignored when `frontmost` is set: the text goes
    // to whatever application is frontmost then.
    virtual QCoro::Task<VoiceTypingInsertionResult> insert(QString text, std::optional<qint32> targetProcessID,
                                                           bool frontmost, SessionQuestion isSessionCurrent,
                                                           PasteAction pasteAction) = 0;
};

// Until the inserter of voice typing exists nothing is typed, and every
// insertion is cancelled.
class NullVoiceTypingTextInserter final : public VoiceTypingTextInserter {
public:
    QCoro::Task<VoiceTypingInsertionResult> insert(QString, std::optional<qint32>, bool, SessionQuestion,
                                                   PasteAction) override {
        co_return VoiceTypingInsertionResult{VoiceTypingInsertionResult::Status::cancelled, std::nullopt,
                                             QStringLiteral("text_inserter_unavailable")};
    }
};
