#pragma once

// The final text steps of a transcript that other subsystems own (filler
// words, Chinese script, paragraphs).
class TranscriptTextRules {
public:
    virtual ~TranscriptTextRules() = default;
};

class NullTranscriptTextRules final : public TranscriptTextRules {};
