# The support codes of Voice Typing failures.
target_sources(diagnostics PRIVATE StableVoiceTypingErrorCode.cpp)
