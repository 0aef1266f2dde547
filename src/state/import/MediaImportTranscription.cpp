#include "state/import/MediaImportState.h"

#include "library/record/Message.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// Placeholder until the flow is built in this file.
QCoro::Task<void> MediaImportState::transcribeImportedAudio(QUuid, quint64, QUrl, bool) {
    throw std::logic_error("import transcription not built");
    co_return;
}

QCoro::Task<void> MediaImportState::retryStoppedAudioImport(std::shared_ptr<Message>) {
    throw std::logic_error("import retry not built");
    co_return;
}
