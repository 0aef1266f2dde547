/*
 * Supplies the default answers for a backend without live streams, so that a transcriber need
 * override only isAvailable() and transcribeChunk().
 */
#include "meeting/pipeline/MeetingChunkTranscriber.h"

// The handler is never called, since no stream exists to finish a segment, and the empty result
// leaves the caller no handle to finish or cancel.
QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> MeetingChunkTranscriber::startMeetingAppleSpeechStream(
    AnalyzerSegmentHandler) {
    co_return std::nullopt;
}

QCoro::Task<bool> MeetingChunkTranscriber::finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle) {
    co_return false;
}

QCoro::Task<> MeetingChunkTranscriber::cancelMeetingLiveSession(AppleSpeechMeetingStreamHandle) {
    co_return;
}

std::optional<QString> MeetingChunkTranscriber::meetingLiveInputFailure(const AppleSpeechMeetingStreamHandle&) const {
    return std::nullopt;
}

std::optional<qint64> MeetingChunkTranscriber::meetingLiveInputHeardSamples(const AppleSpeechMeetingStreamHandle&) const {
    return std::nullopt;
}

std::optional<qint64> MeetingChunkTranscriber::meetingLiveInputProgress(const AppleSpeechMeetingStreamHandle&) const {
    return std::nullopt;
}
