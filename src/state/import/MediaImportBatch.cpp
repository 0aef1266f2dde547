#include "state/import/MediaImportState.h"

#include "library/record/Message.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// Placeholder until the flow is built in this file.
QCoro::Task<void> MediaImportState::importMediaFile(QUrl, std::optional<QUuid>) {
    throw std::logic_error("media file import not built");
    co_return;
}

QCoro::Task<void> MediaImportState::importMediaBatch(QList<QUrl>, QString, std::chrono::nanoseconds, BatchFileImport) {
    co_return;
}

QCoro::Task<void> MediaImportState::importExternallyOpenedFiles(QList<QUrl>) {
    co_return;
}
