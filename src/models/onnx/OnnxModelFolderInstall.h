#pragma once

#include "models/ModelDigest.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/transfer/ResumableModelDownload.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class FileOps;

// One file of an ONNX model folder and where it comes from.
struct OnnxModelFolderFile {
    // Inside the model folder, "/"-separated plain names.
    QString relativePath;
    QUrl source;
    // The size and digest its source published (ModelScope's list); none
    // when the hub is asked for them first (its large-file store's SHA-256,
    // or the git blob name of a file kept in plain git).
    std::optional<ModelDigest> digest;
    qint64 byteCount = 0;
};

// A model folder to install: its files and the revision they come from.
struct OnnxModelFolderPlan {
    // Names the files' transfers, "sensevoice-small-onnx".
    QString identifier;
    QString revision;
    std::vector<OnnxModelFolderFile> files;
    // Where the transfers keep what they fetched, so a later attempt resumes.
    QString transactionsRoot;
    QList<QUrl> redirectOrigins;
};

// What the caller of an install hears and decides while it runs, each on
// the caller's thread.
struct OnnxModelFolderInstallHooks {
    // The bytes done and the total.
    std::function<void(qint64 done, qint64 total)> progress;
    // Called after every await; throws to end the install.
    std::function<void()> checkStillWanted;
    // Each file's transfer as it starts, so that a cancel can stop it.
    std::function<void(std::shared_ptr<ResumableModelDownload>)> transferStarted;
};

// Fetches every file of the plan through its own resumable transfer, checks
// its size and digest before it is used, stages it in `staging` (created,
// inside the store) and, once all are there, writes the marker and puts
// the folder at `target` in one step (the old one, if any, goes then). A
// file's transfer keeps its bytes when the attempt fails, so a later one
// resumes; a file that fails its check is fetched afresh. Throws
// ModelError::verificationFailed (with the refusal's code) for a file its
// source does not vouch for, the transfer's ResumableModelDownloadError,
// or the file system's PosixError.
QCoro::Task<void> installOnnxModelFolder(FileOps& files, const Clock& clock, OnnxModelFolderPlan plan,
                                         QString staging, QString target, ResumableTransferOptions options,
                                         OnnxModelFolderInstallHooks hooks);

// The bytes the transfers of an earlier install of `identifier` keep under
// `transactionsRoot`, all its files together; 0 when none.
qint64 keptOnnxModelFolderBytes(FileOps& files, const QString& transactionsRoot, const QString& identifier);
// Removes those transfers; 0, or the errno of the first removal that failed.
int discardOnnxModelFolderTransfers(FileOps& files, const QString& transactionsRoot, const QString& identifier);
