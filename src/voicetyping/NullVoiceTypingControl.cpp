/*
 * Logs a skipped voice-typing step under its name and does nothing else.
 */
#include "voicetyping/VoiceTypingControl.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

void NullVoiceTypingControl::unavailable(QStringView step) {
    logLine(u"VoiceTyping", u"step=%1 skipped reason=voice_typing_unavailable"_s.arg(step));
}
