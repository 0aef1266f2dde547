#pragma once

// The engine runs of the Parakeet, SenseVoice and Qwen3-ASR backends for one
// note. Until those runs exist the null answers that the engine is not
// available, so the note fails with that detail and never gets a text.
class EngineRuns {
public:
    virtual ~EngineRuns() = default;
};

class NullEngineRuns final : public EngineRuns {};
