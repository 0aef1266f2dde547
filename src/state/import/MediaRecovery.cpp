#include "state/import/MediaImportState.h"

#include "library/record/Message.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// Placeholder until the flow is built in this file.
QCoro::Task<void> MediaImportState::relinkTranscriptAudio(std::shared_ptr<Message>, QUrl) {
    throw std::logic_error("relink not built");
    co_return;
}

QCoro::Task<void> MediaImportState::restoreMissingVideoAudio(std::shared_ptr<Message>, std::optional<QUrl>) {
    throw std::logic_error("video audio restore not built");
    co_return;
}
