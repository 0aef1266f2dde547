#pragma once

// Puts a dictation's final text into the application the user dictated into.
class VoiceTypingTextInserter {
public:
    virtual ~VoiceTypingTextInserter() = default;
};

class NullVoiceTypingTextInserter final : public VoiceTypingTextInserter {};
