// The end both Qwen3-ASR paths share. GUI thread.
#include "app/state/VirevidState.h"

#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"

#include <QCoro/QCoroTask>

QCoro::Task<void> VirevidState::handleQwen3ASR17BResult(Qwen3ASR17BTranscriptionResult result,
                                                        TranscriptionLanguage language, bool traditionalSystem) {
    Q_UNUSED(result);
    Q_UNUSED(language);
    Q_UNUSED(traditionalSystem);
    co_return;
}
