#pragma once

#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QStringList>

#include <optional>

// A live inserter whose typed text, answer and fallback reason the test sets;
// keeps every final text it was asked to commit.
class FakeVoiceTypingStreamingTextInserter final : public VoiceTypingStreamingTextInserter {
public:
    QCoro::Task<VoiceTypingLiveInsertionDisposition> commitFinalText(QString text) override;
    QString displayedText() const override { return displayed; }
    std::optional<QString> fallbackReason() const override { return reason; }

    VoiceTypingLiveInsertionDisposition disposition = VoiceTypingLiveInsertionDisposition::completed;
    QString displayed;
    std::optional<QString> reason;
    QStringList commits;
};
