#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// What a refused recording-control request throws: a stable code and one
// English sentence that says what to do. The base's code() text is the
// code's raw text; its user text is the message.
class RecordingControlError final : public Error {
public:
    enum class Code {
        modelNotReady,
        modelSwitching,
        microphoneAccess,
        screenRecordingAccess,
        screenRecordingNeedsRestart,
        meetingInProgress,
        recordingInProgress,
        voiceTypingInProgress,
        previousRecordingSaving,
        meetingUnsupported,
        meetingSaving,
        meetingStarting,
        didNotStart,
        cancelled,
    };

    RecordingControlError(Code code, QString message);

    Code code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }

    bool operator==(const RecordingControlError& other) const {
        return m_code == other.m_code && m_message == other.m_message;
    }

    // The case name: "modelNotReady", "voiceTypingInProgress", ...
    static QString rawText(Code code);
    static std::optional<Code> codeFromRaw(QStringView raw);
    // In declaration order.
    static const std::vector<Code>& allCodes();

private:
    Code m_code;
    QString m_message;
};
