#pragma once

#include <QString>

// The fixed support code of an internal Voice Typing failure reason
// ("model_not_loaded" gives "VT_MODEL_NOT_READY"): support sees a small
// stable set, whatever wording the start path and the capture use.
// "audio_unit_start:<status>" keeps its status ("VT_AUDIO_UNIT_START_FAILED:
// -10875"); "none" and the empty reason give "none", any other
// "VT_UNKNOWN_FAILURE". Matches are exact and case-sensitive.
QString stableVoiceTypingErrorCode(const QString& reason);
