/*
 * Maps an internal failure reason to its support code in two steps. A reason that starts with the
 * audio-unit prefix is handled first, because its tail varies and exact matching could not find
 * it; the others go through a table of exact matches.
 */
#include "diagnostics/StableVoiceTypingErrorCode.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QString stableVoiceTypingErrorCode(const QString& reason) {
    static const QString kAudioUnitStart = u"audio_unit_start:"_s;
    if (reason.startsWith(kAudioUnitStart)) {
        const QString status = reason.sliced(kAudioUnitStart.size());
        // A bare prefix gives the code without a trailing colon.
        return status.isEmpty() ? u"VT_AUDIO_UNIT_START_FAILED"_s : u"VT_AUDIO_UNIT_START_FAILED:"_s + status;
    }
    struct Entry {
        QStringList reasons;
        QString code;
    };
    // The empty QString in the last row also matches a null reason, since Qt compares the two as
    // equal.
    static const Entry kTable[] = {
        {{u"model_not_ready_at_key_down"_s, u"model_not_loaded"_s, u"model_switching"_s}, u"VT_MODEL_NOT_READY"_s},
        {{u"microphone_permission"_s, u"mic_permission"_s}, u"VT_MICROPHONE_PERMISSION_DENIED"_s},
        {{u"device_unavailable"_s}, u"VT_RECORDING_DEVICE_UNAVAILABLE"_s},
        {{u"accessibility_denied"_s, u"accessibility_denied_at_key_down"_s}, u"VT_ACCESSIBILITY_DENIED"_s},
        {{u"recording_start"_s}, u"VT_RECORDING_START_FAILED"_s},
        {{u"transcription_busy_at_key_down"_s}, u"VT_TRANSCRIPTION_BUSY"_s},
        {{u"messages_persist_failed"_s}, u"TRANSCRIPT_PERSIST_FAILED"_s},
        {{u"none"_s, QString()}, u"none"_s},
    };
    for (const Entry& entry : kTable) {
        if (entry.reasons.contains(reason))
            return entry.code;
    }
    return u"VT_UNKNOWN_FAILURE"_s;
}
