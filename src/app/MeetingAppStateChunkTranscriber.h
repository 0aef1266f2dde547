#pragma once

#include "meeting/pipeline/MeetingChunkTranscriber.h"

#include <QPointer>

class AppleSpeechMeetingLiveInputStatus;
class AppleSpeechTranscriberEngine;
class MeetingAppState;
class VirevidState;

// The live pipeline's windows transcribed as the program does it: the
// app-wide state's gated meeting transcription, reached through the
// coordinator's view of the state. That view holds the state weakly, so a
// window whose turn comes after the state went at quit is given up without
// recognition. The continuous analysers are the meetings slice's system
// speech streams over the state's engine, once the state is attached and
// while it lives; before and after, no stream opens. GUI thread.
class MeetingAppStateChunkTranscriber final : public MeetingChunkTranscriber {
public:
    explicit MeetingAppStateChunkTranscriber(MeetingAppState& state) : m_state(state) {}

    bool isAvailable() const override;
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) override;

    // --- Continuous analysers of the system speech backend ---------------------------
    // The state the analysers run through; held weakly.
    void attachState(VirevidState& state) { m_analyzerState = &state; }
    QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> startMeetingAppleSpeechStream(
        AnalyzerSegmentHandler onSegment) override;
    QCoro::Task<bool> finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle) override;
    QCoro::Task<> cancelMeetingLiveSession(AppleSpeechMeetingStreamHandle handle) override;
    std::optional<QString> meetingLiveInputFailure(const AppleSpeechMeetingStreamHandle& handle) const override;
    std::optional<qint64> meetingLiveInputHeardSamples(const AppleSpeechMeetingStreamHandle& handle) const override;
    std::optional<qint64> meetingLiveInputProgress(const AppleSpeechMeetingStreamHandle& handle) const override;

private:
    // The state's system speech engine, when it has one.
    const AppleSpeechTranscriberEngine* engine() const;
    // The engine's, or the process's while there is no engine to ask.
    const AppleSpeechMeetingLiveInputStatus& liveInputStatus() const;

    MeetingAppState& m_state;
    QPointer<VirevidState> m_analyzerState;
};
