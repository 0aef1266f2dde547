/*
 * Hands out one process-wide no-op sink, built on first use.
 */
#include "audio/recorder/VoiceTypingRecorderHooks.h"

NullVoiceTypingReadinessSink& NullVoiceTypingReadinessSink::shared() {
    static NullVoiceTypingReadinessSink sink;
    return sink;
}
