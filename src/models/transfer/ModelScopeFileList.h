#pragma once

#include "core/Error.h"
#include "models/transfer/ResumableModelDownload.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <vector>

// One file of a ModelScope repository as its file list publishes it.
struct ModelScopeFile {
    // Inside the folder the list was asked for, "/"-separated.
    QString relativePath;
    // The path in the repository, as its download address takes it.
    QString repositoryPath;
    qint64 byteCount = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;

    friend bool operator==(const ModelScopeFile&, const ModelScopeFile&) = default;
};

// The files of one folder of a repository at the revision they were listed at.
struct ModelScopeFolderListing {
    // The commit the files come from, as the list names it.
    QString revision;
    std::vector<ModelScopeFile> files;

    friend bool operator==(const ModelScopeFolderListing&, const ModelScopeFolderListing&) = default;
};

// Why a file list cannot vouch for a download; the model manager reports it
// as its own verification failure, `code()` in its log detail.
class ModelScopeListError final : public Error {
public:
    enum class Kind {
        // Not JSON, too large, or without "Success": true.
        notSucceeded,
        // A file without a well-formed "Sha256" and "Size", a path that could
        // leave the model folder, or files of different revisions.
        notVouched,
        // No file under the folder.
        emptyFolder,
    };

    static ModelScopeListError notSucceeded(const QString& detail);
    static ModelScopeListError notVouched(const QString& detail);
    static ModelScopeListError emptyFolder();

    Kind kind() const noexcept { return m_kind; }

private:
    ModelScopeListError(Kind kind, QString code, QString logDetail);

    Kind m_kind;
};

// "OWNER/NAME" of a ModelScope repository: letters, digits, "-", "_" and ".",
// neither part "." or "..".
bool isModelScopeRepository(const QString& repository);

// The file list of `repository` at its default branch, recursive:
// origin + "/api/v1/models/" + repository + "/repo/files?Revision=master&Recursive=true".
QUrl modelScopeFileListURL(const QUrl& origin, const QString& repository);
// Where a listed file is fetched from:
// origin + "/models/" + repository + "/resolve/" + revision + "/" + path.
QUrl modelScopeFileURL(const QUrl& origin, const QString& repository, const QString& revision,
                       const QString& repositoryPath);

// The blobs under `folder` (a repository path without slashes at its ends)
// of a file list answer, in the list's order. Every one of them must name
// its size (above 0) and SHA-256 and the one revision all share; trees are
// skipped. Throws ModelScopeListError.
ModelScopeFolderListing decodeModelScopeFolderListing(const QByteArray& json, const QString& folder);

// Asks the origin for the file list over https, with no redirect followed,
// and decodes the folder's part of it. Throws ResumableModelDownloadError
// (network, server for a status of 300 or above) or ModelScopeListError.
QCoro::Task<ModelScopeFolderListing> readModelScopeFolderListing(QUrl origin, QString repository, QString folder,
                                                                 ResumableTransferOptions options);
