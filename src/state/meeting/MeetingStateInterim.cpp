// Interim bodies of the meeting window transcription while its pieces are
// being built side by side; each piece removes its block when it lands, and
// the file goes with the last one.
#include "state/meeting/MeetingState.h"

#include "state/LiveSessionRecords.h"
#include "state/languages/LanguagesState.h"

#include <stdexcept>

// --- gate, model wait, retry ---
QCoro::Task<MeetingChunkTranscriptionOutcome> MeetingState::transcribeMeetingChunkGated(std::vector<float>) {
    co_return MeetingChunkTranscriptionOutcome::failed();
}
QCoro::Task<MeetingChunkTranscriptionOutcome> MeetingState::transcribeMeetingChunk(std::vector<float>) {
    co_return MeetingChunkTranscriptionOutcome::failed();
}
QCoro::Task<bool> MeetingState::waitForMeetingModelReady() {
    co_return false;
}
// --- end gate, model wait, retry ---

// --- one attempt on the active backend ---
QCoro::Task<MeetingState::MeetingChunkText> MeetingState::transcribeMeetingChunkOnce(std::vector<float>) {
    throw std::runtime_error("meeting window transcription is not built");
    co_return MeetingChunkText{};
}
QCoro::Task<MeetingState::MeetingChunkText> MeetingState::transcribeMeetingChunkSamples(ASRBackend, std::vector<float>) {
    throw std::runtime_error("meeting window transcription is not built");
    co_return MeetingChunkText{};
}
// --- end one attempt on the active backend ---
