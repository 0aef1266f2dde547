/*
 * Looks notes up by id with a linear scan over the test's list, and runs the two coroutines a
 * caller awaits: chunk transcription and saving.
 */
#include "fakes/meeting/FakeMeetingWindows.h"

#include "library/record/Message.h"

#include <algorithm>

std::shared_ptr<Message> FakeMeetingAppState::message(const QUuid& id) const {
    const auto found = std::find_if(notes.begin(), notes.end(), [&](const auto& note) { return note->id() == id; });
    return found == notes.end() ? nullptr : *found;
}

bool FakeMeetingAppState::hasActiveMessage(const QUuid& id) const {
    const auto note = message(id);
    return note && !note->isDeleted();
}

QCoro::Task<MeetingChunkTranscriptionOutcome> FakeMeetingAppState::transcribeMeetingChunkGated(std::vector<float> samples) {
    if (!chunkTranscriber)
        co_return MeetingChunkTranscriptionOutcome::failed();
    co_return co_await chunkTranscriber(std::move(samples));
}

QCoro::Task<bool> FakeMeetingAppState::saveMessagesAwaited() {
    ++saveCount;
    co_await saveHold.wait();
    // Both flags are read after the hold, so a test can change the answer while the save waits.
    co_return available && saveSucceeds;
}
