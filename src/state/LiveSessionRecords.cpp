/*
 * Gives each live-dictation stage its diagnostic text and a flag that lets it be claimed once per
 * flags object.
 */
#include "state/LiveSessionRecords.h"

using namespace Qt::Literals::StringLiterals;

QString liveVoiceTypingStageRawText(LiveVoiceTypingStage stage) {
    switch (stage) {
    case LiveVoiceTypingStage::firstPartialReady:
        return u"first_partial_ready"_s;
    case LiveVoiceTypingStage::firstConfirmedReady:
        return u"first_confirmed_ready"_s;
    case LiveVoiceTypingStage::firstTextInserted:
        return u"first_text_inserted"_s;
    }
    Q_UNREACHABLE();
    return {};
}

// Finds the stage's flag, then tests and sets it: the first claim of firstPartialReady returns
// true, a second returns false, and the other stages' flags stay untouched.
bool LiveVoiceTypingStageFlags::claim(LiveVoiceTypingStage stage) {
    bool* flag = nullptr;
    switch (stage) {
    case LiveVoiceTypingStage::firstPartialReady:
        flag = &firstPartialRecorded;
        break;
    case LiveVoiceTypingStage::firstConfirmedReady:
        flag = &firstConfirmedRecorded;
        break;
    case LiveVoiceTypingStage::firstTextInserted:
        flag = &firstTextInsertedRecorded;
        break;
    }
    // Relies on the switch having set the pointer, so a new stage needs its own case.
    if (*flag)
        return false;
    *flag = true;
    return true;
}
