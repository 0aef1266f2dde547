// The SenseVoice run of a note. GUI thread.
#include "app/state/VirevidState.h"

#include "recognition/catalog/ASRBackend.h"

#include <QCoro/QCoroTask>

QCoro::Task<void> VirevidState::transcribeWithSenseVoice(QUrl audioFile) {
    Q_UNUSED(audioFile);
    failUnavailableEngineRun(ASRBackend::senseVoice);
    co_return;
}
