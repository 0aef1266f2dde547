#include "audio/recorder/VoiceTypingRecorderHooks.h"

NullVoiceTypingLatencyTrace& NullVoiceTypingLatencyTrace::shared() {
    static NullVoiceTypingLatencyTrace trace;
    return trace;
}

NullVoiceTypingReadinessSink& NullVoiceTypingReadinessSink::shared() {
    static NullVoiceTypingReadinessSink sink;
    return sink;
}
