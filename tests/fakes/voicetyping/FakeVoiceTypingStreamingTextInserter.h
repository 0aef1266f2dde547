#pragma once

#include "core/OneShotResult.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// A live inserter whose typed text, answers and fallback reason the test
// sets; keeps every live and final text it was given and counts key-release
// bindings.
class FakeVoiceTypingStreamingTextInserter final : public VoiceTypingStreamingTextInserter {
public:
    void bindTargetAtKeyRelease() override { ++releaseBindings; }
    QCoro::Task<bool> update(QString text, std::function<void()> onFirstKeystroke = {}) override;
    QCoro::Task<VoiceTypingLiveInsertionDisposition> commitFinalText(QString text) override;
    QString displayedText() const override { return displayed; }
    std::optional<QString> fallbackReason() const override { return reason; }

    VoiceTypingLiveInsertionDisposition disposition = VoiceTypingLiveInsertionDisposition::completed;
    // The answer of `update`; when true, the text becomes the displayed one
    // and `onFirstKeystroke` runs for a non-empty text.
    bool updateAnswer = true;
    QString displayed;
    // Updates wait until releaseUpdates(), before they answer.
    bool holdUpdates = false;
    void releaseUpdates() {
        for (const auto& held : std::exchange(heldUpdates, {}))
            held->resolve();
    }
    std::optional<QString> reason;
    QStringList updates;
    QStringList commits;
    int releaseBindings = 0;

private:
    QList<std::shared_ptr<OneShotResult<void>>> heldUpdates;
};

// Hands out fake inserters and remembers each with how it was to bind.
class FakeVoiceTypingStreamingTextInserterFactory final : public VoiceTypingStreamingTextInserterFactory {
public:
    std::shared_ptr<VoiceTypingStreamingTextInserter> make(bool bindAtKeyRelease) override {
        auto inserter = std::make_shared<FakeVoiceTypingStreamingTextInserter>();
        made.append(inserter);
        bindAtKeyReleaseByInserter.append(bindAtKeyRelease);
        return inserter;
    }

    QList<std::shared_ptr<FakeVoiceTypingStreamingTextInserter>> made;
    QList<bool> bindAtKeyReleaseByInserter;
};
