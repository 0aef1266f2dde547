/*
 * Logs the start with its session id, or "none" without one, and finishes without suspending.
 */
#include "fakes/voicetyping/FakeVoiceTypingControl.h"

QCoro::Task<> FakeVoiceTypingControl::startAppleSpeechLiveVoiceTyping(std::optional<QUuid> sessionID) {
    m_log.note(QStringLiteral("voiceTyping.startAppleSpeechLiveVoiceTyping(%1)")
                   .arg(sessionID ? id(*sessionID) : QStringLiteral("none")));
    co_return;
}
