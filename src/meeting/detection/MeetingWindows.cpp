#include "meeting/detection/MeetingWindows.h"

QCoro::Task<MeetingChunkTranscriptionOutcome> NullMeetingAppState::transcribeMeetingChunkGated(std::vector<float>) {
    co_return MeetingChunkTranscriptionOutcome::failed();
}

QCoro::Task<bool> NullMeetingAppState::saveMessagesAwaited() {
    co_return false;
}
