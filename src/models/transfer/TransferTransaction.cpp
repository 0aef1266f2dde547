#include "models/transfer/TransferTransaction.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PosixError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Cache Directory Tagging Specification's signature line.
constexpr QByteArrayView kBackupExclusionTag = "Signature: 8a477f597d28d172789f06886806bc55\n"
                                               "# This folder holds a model download in progress.\n";

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool isSymbolicLink(FileOps& files, const QString& path) {
    struct stat info {};
    return files.lstat(encoded(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void removeLinkAt(FileOps& files, const QString& path) {
    if (files.unlink(encoded(path).constData()) != 0 && errno != ENOENT)
        throw PosixError(errno, u"unlink", path);
}

void createFolderOrThrow(FileOps& files, const QString& path) {
    if (const int error = createFolderWithParents(files, path); error != 0)
        throw PosixError(error, u"mkdir", path);
}

void markExcludedFromBackup(FileOps& files, const QString& folder) {
    const QString tag = folder + u'/' + ResumableModelDownloadArtifact::kBackupExclusionFileName.toString();
    struct stat info {};
    if (files.lstat(encoded(tag).constData(), &info) == 0 && S_ISREG(info.st_mode))
        return;
    try {
        writeFileAtomically(tag, kBackupExclusionTag.toByteArray(), files);
    } catch (const DurableWriteError&) {
        // Backups copying a download in progress cost space, not correctness.
    }
}

} // namespace

TransferStorageError::TransferStorageError(Kind kind, QString code)
    : Error(code, code, u"storage "_s + code), m_kind(kind) {
    setKindIndex(static_cast<int>(kind));
}

TransferStorageError TransferStorageError::transactionsRootIsSymbolicLink() {
    return TransferStorageError(Kind::transactionsRootIsSymbolicLink, u"transactions_root_is_symbolic_link"_s);
}

TransferTransaction::TransferTransaction(FileOps& files, ResumableModelDownloadArtifact artifact)
    : m_files(files), m_artifact(std::move(artifact)) {}

void TransferTransaction::prepareStorage() {
    // A root whose kind cannot be read (not there yet) is created below.
    if (isSymbolicLink(m_files, m_artifact.transactionsRoot))
        throw TransferStorageError::transactionsRootIsSymbolicLink();

    const QString identifierFolder = m_artifact.identifierFolder();
    if (isSymbolicLink(m_files, identifierFolder))
        removeLinkAt(m_files, identifierFolder);
    createFolderOrThrow(m_files, identifierFolder);

    const QString transactionName = transactionPathComponent(m_artifact.version);
    if (const std::optional<std::vector<QByteArray>> names = listFolderNames(m_files, identifierFolder)) {
        for (const QByteArray& name : *names) {
            const QString entry = QFile::decodeName(name);
            if (entry == transactionName)
                continue;
            const QString path = identifierFolder + u'/' + entry;
            struct stat info {};
            if (m_files.lstat(encoded(path).constData(), &info) != 0)
                continue;
            // Other versions' transactions go; plain files are not ours to judge.
            if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))
                removeFileTree(m_files, path);
        }
    }

    const QString transactionFolder = m_artifact.transactionFolder();
    if (isSymbolicLink(m_files, transactionFolder))
        removeLinkAt(m_files, transactionFolder);
    createFolderOrThrow(m_files, transactionFolder);
    markExcludedFromBackup(m_files, transactionFolder);

    for (const QString& file : {m_artifact.partialFile(), m_artifact.downloadedFile(), m_artifact.receiptFile()}) {
        if (isSymbolicLink(m_files, file))
            m_files.unlink(encoded(file).constData());
    }
}

void TransferTransaction::ensureTransactionFolder() {
    createFolderOrThrow(m_files, m_artifact.transactionFolder());
}

const std::optional<ResumableModelTransferReceipt>& TransferTransaction::loadReceipt() {
    m_receipt = ResumableModelTransferReceipt::read(m_files, m_artifact.receiptFile());
    return m_receipt;
}

void TransferTransaction::writeReceipt() {
    if (!m_receipt)
        return;
    const QByteArray bytes = m_receipt->encoded();
    if (m_receipt->state == ResumableTransferState::downloaded)
        writeFileDurably(m_artifact.receiptFile(), bytes, m_files);
    else
        writeFileAtomically(m_artifact.receiptFile(), bytes, m_files);
}

void TransferTransaction::closePartialFile() {
    for (const QString& file : {m_artifact.partialFile(), m_artifact.downloadedFile(), m_artifact.receiptFile()})
        m_files.unlink(encoded(file).constData());
    m_receipt.reset();
}

int TransferTransaction::discardTransaction() {
    closePartialFile();
    return m_artifact.discardTransaction(m_files);
}

void TransferTransaction::promotePartialFile() {
    const QString downloaded = m_artifact.downloadedFile();
    if (m_files.unlink(encoded(downloaded).constData()) != 0 && errno != ENOENT)
        throw PosixError(errno, u"unlink", downloaded);
    if (m_files.rename(encoded(m_artifact.partialFile()).constData(), encoded(downloaded).constData()) != 0)
        throw PosixError(errno, u"rename", m_artifact.partialFile());
}
