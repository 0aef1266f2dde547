#include "state/import/MediaImportState.h"

#include "library/record/Message.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// Placeholder until the flow is built in this file.
bool MediaImportState::rejectImportIfRecording(const QString&) { return false; }

QCoro::Task<std::shared_ptr<Message>> MediaImportState::importAudioFile(QUrl, std::optional<QUuid>) {
    throw std::logic_error("audio import not built");
    co_return std::shared_ptr<Message>();
}
