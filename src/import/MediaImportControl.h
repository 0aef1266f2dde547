#pragma once

#include "core/Error.h"
#include "core/LocalizedText.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// The media import's operations that the main window hands admitted files
// to: one audio file, one video, one file of either kind, or a batch. Each
// import makes a new note and starts its transcription; failures of the
// import itself are reported by the import. GUI thread; every task resumes
// its caller there. Design notes: docs/design/import.md.
class MediaImportControl {
public:
    // One file of a batch; `batchID` names the batch, so that a file whose
    // note cannot be saved leaves its failure to the batch instead of an alert.
    using PerFileImport = std::function<QCoro::Task<void>(QUrl url, std::optional<QUuid> batchID)>;

    virtual ~MediaImportControl() = default;

    // False when this build has no media import; nothing should be offered then.
    virtual bool isImportAvailable() const = 0;
    // Refuses on its own while a recording runs.
    virtual QCoro::Task<void> importAudioFile(QUrl url) = 0;
    // A new note; there is no note whose media it replaces.
    virtual QCoro::Task<void> importVideo(QUrl url) = 0;
    // importVideo for a video file (VideoUtils::isVideoFile), else importAudioFile.
    virtual QCoro::Task<void> importMediaFile(QUrl url, std::optional<QUuid> batchID) = 0;
    // The files one after another through `perFile`, waiting while a
    // recording runs and checking every `pollInterval`; returns when all are
    // done or the batch stopped. `entry` names where the batch came from in
    // the log ("drop", "button").
    virtual QCoro::Task<void> importMediaBatch(QList<QUrl> urls, QString entry,
                                               std::chrono::nanoseconds pollInterval, PerFileImport perFile) = 0;
};

// What a control that needs media import says while this build has none.
inline constexpr LocalizedText kMediaImportUnavailableText{
    "MediaImport", "media_import_unavailable", "Tooltip of an import control while importing files is not possible",
    "Import is not available yet"};

// No media import in this build: it says so, and every import fails.
class NullMediaImportControl final : public MediaImportControl {
public:
    bool isImportAvailable() const override { return false; }
    QCoro::Task<void> importAudioFile(QUrl) override {
        throw unavailable();
        co_return;
    }
    QCoro::Task<void> importVideo(QUrl) override {
        throw unavailable();
        co_return;
    }
    QCoro::Task<void> importMediaFile(QUrl, std::optional<QUuid>) override {
        throw unavailable();
        co_return;
    }
    QCoro::Task<void> importMediaBatch(QList<QUrl>, QString, std::chrono::nanoseconds, PerFileImport) override {
        throw unavailable();
        co_return;
    }

private:
    static Error unavailable() {
        return Error(QStringLiteral("media_import_unavailable"), kMediaImportUnavailableText.text(),
                     QStringLiteral("no media import wired"));
    }
};
