#pragma once

#include "import/MediaImportControl.h"

class MediaImportState;

// The program's media import for the main window: each call goes to the
// state's media import slice, which must outlive this.
class StateMediaImportControl final : public MediaImportControl {
public:
    explicit StateMediaImportControl(MediaImportState& imports) : m_imports(imports) {}

    bool isImportAvailable() const override { return true; }
    QCoro::Task<void> importAudioFile(QUrl url) override;
    QCoro::Task<void> importVideo(QUrl url) override;
    QCoro::Task<void> importMediaFile(QUrl url, std::optional<QUuid> batchID) override;
    QCoro::Task<void> importMediaBatch(QList<QUrl> urls, QString entry, std::chrono::nanoseconds pollInterval,
                                       PerFileImport perFile) override;

private:
    MediaImportState& m_imports;
};
