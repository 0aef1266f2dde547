#pragma once

// The system speech backend's state-side operations that the dispatch calls
// (the readiness decision, the final-only file run, live finalisation).
class AppleSpeechStateOperations {
public:
    virtual ~AppleSpeechStateOperations() = default;
};

class NullAppleSpeechStateOperations final : public AppleSpeechStateOperations {};
