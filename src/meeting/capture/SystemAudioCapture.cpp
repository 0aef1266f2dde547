/*
 * Builds the refusal errors of a stream restart, deriving code, texts and kind index from the one
 * enum value.
 */
#include "meeting/capture/SystemAudioCapture.h"

namespace {

QString restartCode(SystemAudioRestartError::Kind kind) {
    switch (kind) {
    case SystemAudioRestartError::Kind::notRunning:
        return QStringLiteral("not_running");
    case SystemAudioRestartError::Kind::streamStillRunning:
        return QStringLiteral("stream_still_running");
    case SystemAudioRestartError::Kind::stopped:
        return QStringLiteral("stopped");
    case SystemAudioRestartError::Kind::abandoned:
        return QStringLiteral("abandoned");
    }
    return {};
}

} // namespace

// For notRunning the code is "not_running" and the longer text ends in the same word, so logs and
// code match.
SystemAudioRestartError::SystemAudioRestartError(Kind kind)
    : Error(restartCode(kind), restartCode(kind), QStringLiteral("system stream restart refused: ") + restartCode(kind)),
      m_kind(kind) {
    setKindIndex(static_cast<int>(kind));
}
