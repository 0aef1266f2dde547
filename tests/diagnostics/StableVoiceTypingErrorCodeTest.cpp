/*
 * Runs a table of failure reasons through stableVoiceTypingErrorCode and checks the code that
 * comes back for each, so a changed mapping fails on its own row.
 */
#include "diagnostics/StableVoiceTypingErrorCode.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(StableVoiceTypingErrorCode, mapsEachKnownReasonToItsCodeAndTheRestToUnknown) {
    struct Case {
        QString reason;
        QString code;
    };
    // Matching is exact and case-sensitive, so a trailing space or other casing ends in
    // VT_UNKNOWN_FAILURE. Only the prefix audio_unit_start: carries its remainder over:
    // audio_unit_start:-10875 keeps :-10875, with nothing after the colon the colon goes too, and
    // without the colon the reason is unknown. A null reason gives none.
    const Case cases[] = {
        {u"audio_unit_start:-10875"_s, u"VT_AUDIO_UNIT_START_FAILED:-10875"_s},
        {u"audio_unit_start:"_s, u"VT_AUDIO_UNIT_START_FAILED"_s},
        {u"audio_unit_start:device_unavailable"_s, u"VT_AUDIO_UNIT_START_FAILED:device_unavailable"_s},
        {u"audio_unit_start"_s, u"VT_UNKNOWN_FAILURE"_s},
        {u"Audio_unit_start:1"_s, u"VT_UNKNOWN_FAILURE"_s},
        {u"model_not_ready_at_key_down"_s, u"VT_MODEL_NOT_READY"_s},
        {u"model_not_loaded"_s, u"VT_MODEL_NOT_READY"_s},
        {u"model_switching"_s, u"VT_MODEL_NOT_READY"_s},
        {u"microphone_permission"_s, u"VT_MICROPHONE_PERMISSION_DENIED"_s},
        {u"mic_permission"_s, u"VT_MICROPHONE_PERMISSION_DENIED"_s},
        {u"device_unavailable"_s, u"VT_RECORDING_DEVICE_UNAVAILABLE"_s},
        {u"accessibility_denied"_s, u"VT_ACCESSIBILITY_DENIED"_s},
        {u"accessibility_denied_at_key_down"_s, u"VT_ACCESSIBILITY_DENIED"_s},
        {u"recording_start"_s, u"VT_RECORDING_START_FAILED"_s},
        {u"transcription_busy_at_key_down"_s, u"VT_TRANSCRIPTION_BUSY"_s},
        {u"messages_persist_failed"_s, u"TRANSCRIPT_PERSIST_FAILED"_s},
        {u"none"_s, u"none"_s},
        {QString(), u"none"_s},
        {u""_s, u"none"_s},
        {u"None"_s, u"VT_UNKNOWN_FAILURE"_s},
        {u"model_not_loaded "_s, u"VT_UNKNOWN_FAILURE"_s},
        {u"MODEL_NOT_LOADED"_s, u"VT_UNKNOWN_FAILURE"_s},
        {u"something_new"_s, u"VT_UNKNOWN_FAILURE"_s},
    };
    for (const Case& c : cases) {
        // Many rows share one expected code, so the trace is what tells which reason failed.
        SCOPED_TRACE(c.reason.toStdString());
        EXPECT_EQ(stableVoiceTypingErrorCode(c.reason), c.code);
    }
}
