#include "state/import/MediaImportState.h"

#include "library/record/Message.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// Placeholder until the flow is built in this file.
QCoro::Task<void> MediaImportState::importVideo(QUrl, std::shared_ptr<Message>, std::optional<QUuid>) {
    throw std::logic_error("video import not built");
    co_return;
}
