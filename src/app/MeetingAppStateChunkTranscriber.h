#pragma once

#include "meeting/pipeline/MeetingChunkTranscriber.h"

class MeetingAppState;

// The live pipeline's windows transcribed as the program does it: the
// app-wide state's gated meeting transcription, reached through the
// coordinator's view of the state. That view holds the state weakly, so a
// window whose turn comes after the state went at quit is given up without
// recognition. GUI thread.
class MeetingAppStateChunkTranscriber final : public MeetingChunkTranscriber {
public:
    explicit MeetingAppStateChunkTranscriber(MeetingAppState& state) : m_state(state) {}

    bool isAvailable() const override;
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) override;

private:
    MeetingAppState& m_state;
};
