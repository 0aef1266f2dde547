#pragma once

#include "models/ModelDigest.h"
#include "models/transfer/ResumableModelDownload.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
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

// The marker written into an installed ONNX model folder, in the verified
// install marker's format: the revision, a digest over the file list, and
// each file's size, SHA-256 and modification time.
inline constexpr QStringView kOnnxModelFolderMarkerName = u".murmurscribe-verified-v1.json";

// Fetches every file of the plan through its own resumable transfer, checks
// its size and digest before it is used, stages it in `staging` (created,
// inside the store) and, once all are there, writes the marker and puts
// the folder at `target` in one step (the old one, if any, goes then). A
// file's transfer keeps its bytes when the attempt fails, so a later one
// resumes; a file that fails its check is fetched afresh. `progress` gets
// the bytes done and the total on the caller's thread; `checkStillWanted`
// is called after every await and throws to end the install. Throws
// ModelError::verificationFailed (with the refusal's code) for a file its
// source does not vouch for, the transfer's ResumableModelDownloadError,
// or the file system's PosixError.
QCoro::Task<void> installOnnxModelFolder(FileOps& files, const Clock& clock, OnnxModelFolderPlan plan,
                                         QString staging, QString target, ResumableTransferOptions options,
                                         std::function<void(qint64 done, qint64 total)> progress,
                                         std::function<void()> checkStillWanted);

// An installed folder: a marker that decodes, whose file list digest is its
// own, and a folder that holds exactly its files (".DS_Store" aside), each
// a regular file (not a link) of its recorded size and modification time.
// Reads no file's content; never throws.
bool isOnnxModelFolderInstalled(FileOps& files, const QString& folder);
// The revision the installed folder's marker records; none when not installed.
std::optional<QString> onnxModelFolderRevision(FileOps& files, const QString& folder);
// The files the marker records, by relative path; empty when not installed.
std::vector<QString> onnxModelFolderFiles(FileOps& files, const QString& folder);
