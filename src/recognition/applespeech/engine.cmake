# The system speech transcriber engine: file runs, live sessions, meeting
# chunks and streams over the speech analyser layer.
murmur_add_library(applespeech_engine
    SOURCES
        AppleSpeechGenerationClaims.cpp
        AppleSpeechLiveSampleSink.cpp
        AppleSpeechLiveSession.cpp
        AppleSpeechLocaleChecks.cpp
        AppleSpeechMeetingLiveInputStatus.cpp
        AppleSpeechResultAssembly.cpp
        AppleSpeechTranscriberEngine.cpp
        AppleSpeechTranscriberEngineMeeting.cpp
        AppleSpeechTranscriptionError.cpp
    LINKS
        core
        platform
        platform_speech_analysis
        text
        recognition
        Qt6::Core
        QCoro6::Core)
