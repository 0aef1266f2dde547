// The Qwen3-ASR run of a note. GUI thread.
#include "app/state/VirevidState.h"

#include "recognition/catalog/ASRBackend.h"

#include <QCoro/QCoroTask>

QCoro::Task<void> VirevidState::transcribeWithQwen3ASR(QUrl audioFile) {
    Q_UNUSED(audioFile);
    failUnavailableEngineRun(ASRBackend::qwen3Asr17BMLX8Bit);
    co_return;
}
