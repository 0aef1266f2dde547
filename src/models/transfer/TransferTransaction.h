#pragma once

#include "core/Error.h"
#include "models/transfer/ResumableModelDownloadArtifact.h"
#include "models/transfer/ResumableModelTransferReceipt.h"

#include <optional>

class FileOps;

// The storage refusal that the transfer reports as its `storage` failure
// with this code as the message.
class TransferStorageError final : public Error {
public:
    enum class Kind { transactionsRootIsSymbolicLink };

    static TransferStorageError transactionsRootIsSymbolicLink();

    Kind kind() const noexcept { return m_kind; }

private:
    TransferStorageError(Kind kind, QString code);

    Kind m_kind;
};

// The on-disk side of one transfer: its transaction folder, the receipt it
// holds and the moves between "payload.part" and "payload.download". Every
// file call goes through FileOps; removals never follow a link. One object
// per transfer attempt, used by one thread at a time; there is no file lock,
// so callers run at most one transfer per artifact.
class TransferTransaction {
public:
    TransferTransaction(FileOps& files, ResumableModelDownloadArtifact artifact);

    const ResumableModelDownloadArtifact& artifact() const { return m_artifact; }
    FileOps& files() const { return m_files; }

    // Storage safety before a transfer: refuses a linked transactions root
    // (TransferStorageError), replaces linked folders and files by nothing,
    // discards sibling transactions of other versions and creates the
    // transaction folder, excluded from backup. Throws PosixError when a
    // folder cannot be created or a linked folder cannot be removed.
    void prepareStorage();
    // Creates the transaction folder again, with its parents, after a reset
    // of a foreign transaction. Throws PosixError.
    void ensureTransactionFolder();

    const std::optional<ResumableModelTransferReceipt>& receipt() const { return m_receipt; }
    void setReceipt(ResumableModelTransferReceipt receipt) { m_receipt = std::move(receipt); }
    // Takes the receipt on disk, none when there is no usable one.
    const std::optional<ResumableModelTransferReceipt>& loadReceipt();

    // Replaces "transfer.json" in one step with the held receipt; nothing
    // without one. A "downloaded" receipt is made durable, as its payload is;
    // a "partial" one only atomic. Throws DurableWriteError.
    void writeReceipt();

    // The reset: deletes the three files (failures ignored) and forgets the
    // receipt; the folders stay. The caller closes its writer first.
    void closePartialFile();
    // The reset, then the transaction folder goes. 0, or the removal's errno.
    int discardTransaction();
    // Moves "payload.part" to "payload.download", removing an older
    // "payload.download" first. Throws PosixError.
    void promotePartialFile();

private:
    FileOps& m_files;
    ResumableModelDownloadArtifact m_artifact;
    std::optional<ResumableModelTransferReceipt> m_receipt;
};
