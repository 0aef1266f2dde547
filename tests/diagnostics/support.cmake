# The support codes of Voice Typing failures.
target_sources(diagnostics_tests PRIVATE StableVoiceTypingErrorCodeTest.cpp)
