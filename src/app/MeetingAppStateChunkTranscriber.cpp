#include "app/MeetingAppStateChunkTranscriber.h"

#include "meeting/coordinator/MeetingWindows.h"

bool MeetingAppStateChunkTranscriber::isAvailable() const {
    return m_state.isAvailable();
}

QCoro::Task<MeetingChunkTranscriptionOutcome> MeetingAppStateChunkTranscriber::transcribeChunk(std::vector<float> samples) {
    if (!m_state.isAvailable())
        co_return MeetingChunkTranscriptionOutcome::failed();
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribing = m_state.transcribeMeetingChunkGated(std::move(samples));
    co_return co_await std::move(transcribing);
}
