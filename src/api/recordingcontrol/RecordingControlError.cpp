/*
 * Turns each refusal code into a stable text and back, and builds the error that carries it. One
 * switch holds the texts; the constructor takes the code text and the log text from it. Reading a
 * text back tries the same switch over the full code list, so both directions agree.
 */
#include "api/recordingcontrol/RecordingControlError.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

// The base is initialised before the members, so it gets the message while it is still intact;
// only then is it moved into m_message.
RecordingControlError::RecordingControlError(Code code, QString message)
    : Error(rawText(code), message, u"recording control refused: "_s + rawText(code)), m_code(code),
      m_message(std::move(message)) {
    // The index is the declaration position: modelNotReady gives 0, cancelled gives 13. Reordering
    // the enum changes it.
    setKindIndex(static_cast<int>(code));
}

QString RecordingControlError::rawText(Code code) {
    switch (code) {
    case Code::modelNotReady:
        return u"modelNotReady"_s;
    case Code::modelSwitching:
        return u"modelSwitching"_s;
    case Code::microphoneAccess:
        return u"microphoneAccess"_s;
    case Code::screenRecordingAccess:
        return u"screenRecordingAccess"_s;
    case Code::screenRecordingNeedsRestart:
        return u"screenRecordingNeedsRestart"_s;
    case Code::meetingInProgress:
        return u"meetingInProgress"_s;
    case Code::recordingInProgress:
        return u"recordingInProgress"_s;
    case Code::voiceTypingInProgress:
        return u"voiceTypingInProgress"_s;
    case Code::previousRecordingSaving:
        return u"previousRecordingSaving"_s;
    case Code::meetingUnsupported:
        return u"meetingUnsupported"_s;
    case Code::meetingSaving:
        return u"meetingSaving"_s;
    case Code::meetingStarting:
        return u"meetingStarting"_s;
    case Code::didNotStart:
        return u"didNotStart"_s;
    case Code::cancelled:
        return u"cancelled"_s;
    }
    // Reached only by a value outside the enum; the switch has no default.
    return u"cancelled"_s;
}

std::optional<RecordingControlError::Code> RecordingControlError::codeFromRaw(QStringView raw) {
    return valueFromRawText<Code>(allCodes(), raw, [](Code code) { return rawText(code); });
}

// Built once, on first use. A new code must be added here by hand, or codeFromRaw is never offered
// it.
const std::vector<RecordingControlError::Code>& RecordingControlError::allCodes() {
    static const std::vector<Code> codes{
        Code::modelNotReady,         Code::modelSwitching,          Code::microphoneAccess,
        Code::screenRecordingAccess, Code::screenRecordingNeedsRestart, Code::meetingInProgress,
        Code::recordingInProgress,   Code::voiceTypingInProgress,   Code::previousRecordingSaving,
        Code::meetingUnsupported,    Code::meetingSaving,           Code::meetingStarting,
        Code::didNotStart,           Code::cancelled,
    };
    return codes;
}
