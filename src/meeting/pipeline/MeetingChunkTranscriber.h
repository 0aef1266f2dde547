#pragma once

#include "meeting/MeetingChunkTranscriptionOutcome.h"

#include <QCoro/QCoroTask>

#include <vector>

// What the live pipeline transcribes its windows with. The program's is the
// app-wide state's gated meeting transcription; tests give scripted ones, so
// the pipeline runs without an engine. GUI thread.
class MeetingChunkTranscriber {
public:
    virtual ~MeetingChunkTranscriber() = default;
    // False once whatever transcribes has gone (the app-wide state at quit):
    // windows are then given up without recognition.
    virtual bool isAvailable() const = 0;
    // One window of 16 kHz mono samples; word times count from its first
    // sample. Never throws: a failure is the `failed` outcome.
    virtual QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) = 0;
};
