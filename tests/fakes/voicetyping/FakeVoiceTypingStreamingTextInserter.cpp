/*
 * Records live and final texts and answers as scripted; a live update can first be held until the
 * test releases it.
 */
#include "fakes/voicetyping/FakeVoiceTypingStreamingTextInserter.h"

#include <QObject>

QCoro::Task<bool> FakeVoiceTypingStreamingTextInserter::update(QString text, std::function<void()> onFirstKeystroke) {
    updates.append(text);
    if (holdUpdates) {
        auto release = std::make_shared<OneShotResult<void>>();
        // Shared with the list, so it stays alive for this coroutine after releaseUpdates() has
        // emptied the list.
        heldUpdates.append(release);
        QObject anchor;
        co_await release->wait(anchor);
    }
    // Read after the wait, so a test can still change the answer of a held update.
    const bool answer = updateAnswer;
    if (answer) {
        // Checked before `displayed` is replaced, because an empty one marks the first keystroke.
        if (onFirstKeystroke && !text.isEmpty() && displayed.isEmpty())
            onFirstKeystroke();
        displayed = text;
    }
    co_return answer;
}

QCoro::Task<VoiceTypingLiveInsertionDisposition> FakeVoiceTypingStreamingTextInserter::commitFinalText(QString text) {
    commits.append(text);
    const VoiceTypingLiveInsertionDisposition answer = disposition;
    co_return answer;
}
