// Interim bodies of the meeting window transcription while its pieces are
// being built side by side; each piece removes its block when it lands, and
// the file goes with the last one.
#include "state/meeting/MeetingState.h"

#include "state/LiveSessionRecords.h"
#include "state/languages/LanguagesState.h"

#include <stdexcept>

// --- context rebuild and Parakeet reload ---
QCoro::Task<bool> MeetingState::rebuildMeetingASRContext(ASRBackend) {
    co_return false;
}
bool MeetingState::isMeetingRebuildStillCurrent(ASRBackend, bool) const {
    return false;
}
QCoro::Task<bool> MeetingState::ensureMeetingParakeetContextLoaded() {
    co_return false;
}
// --- end context rebuild and Parakeet reload ---

// --- continuous streams ---
QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> MeetingState::startMeetingAppleSpeechStream(
    MeetingStreamSegmentHandler) {
    co_return std::nullopt;
}
QCoro::Task<bool> MeetingState::finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle) {
    co_return false;
}
// --- end continuous streams ---

