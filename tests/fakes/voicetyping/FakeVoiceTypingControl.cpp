#include "fakes/voicetyping/FakeVoiceTypingControl.h"

QCoro::Task<bool> FakeVoiceTypingControl::attachVoiceTypingLivePreviewSink(std::optional<QUuid> sessionID) {
    m_log.note(QStringLiteral("voiceTyping.attachVoiceTypingLivePreviewSink(%1)")
                   .arg(sessionID ? id(*sessionID) : QStringLiteral("none")));
    co_return sessionID.has_value() && livePreviewSinkAvailable;
}
