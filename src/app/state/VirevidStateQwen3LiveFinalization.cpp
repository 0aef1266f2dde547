// The finish of a Qwen3-ASR dictation typed live. GUI thread.
#include "app/state/VirevidState.h"

#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include <QCoro/QCoroTask>

QCoro::Task<bool> VirevidState::finalizeQwen3LiveVoiceTyping(QUrl audioFile,
                                                             std::shared_ptr<Qwen3ASR17BContext> context) {
    Q_UNUSED(audioFile);
    Q_UNUSED(context);
    co_return false;
}
