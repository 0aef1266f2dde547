#pragma once

#include "models/transfer/ResumableModelDownload.h"
#include "speakers/store/Nemotron3ModelSpec.h"
#include "speakers/store/SpeakerModelTransfers.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class FileOps;
class SpeakerModelLastCheck;

// A folder as the file system identifies it, so that a later look can tell
// the same folder from one that replaced it.
struct Nemotron3FolderIdentity {
    qint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Nemotron3FolderIdentity&) const = default;
};

// The speaker model's folder: the download and install transaction, the
// archive and tree checks, the verified marker, the install lock, the
// clean-up of abandoned staging folders and the diagnostics status line.
// Built in its own library, `speakerstore`, above the model downloads and
// the Parakeet folder work it reuses.
//
// One per program, over its dependencies; it keeps no state of its own
// besides the transfers in flight (so that they can be cancelled), and the
// install lock is process-wide. Every operation takes the model build's description.
// Everything but downloadAndInstall blocks on disk work: callers run it off
// the main thread.
class Nemotron3ModelStore {
public:
    static constexpr QStringView kModelFolderName = u"DiarizerNemotron3";
    static constexpr QStringView kLockFileName = u".nemotron3-install.lock";
    static constexpr QStringView kDownloadsFolderName = u".downloads";
    static constexpr QStringView kStagingPrefix = u".DiarizerNemotron3-install-";
    static constexpr QStringView kMarkerFileName = u".murmurscribe-verified-v1.json";
    static constexpr QStringView kTransferIdentifier = u"speaker-diarization-nemotron3";

    // What the marker in an installed folder vouches for. JSON with exactly
    // these four keys; a reader requires all four with their types.
    struct VerifiedMarker {
        qint64 schemaVersion = 1;
        QString archiveName;
        QString archiveSHA256;
        QString manifestIdentity;
        bool operator==(const VerifiedMarker&) const = default;

        static VerifiedMarker forSpec(const Nemotron3ModelSpec& spec);
        QByteArray toJson() const;
        // None for bytes that are not a JSON object with the four keys.
        static std::optional<VerifiedMarker> fromJson(const QByteArray& json);
    };

    // Called with the archive's bytes on disk and its expected size, on
    // the transfer's thread.
    using ProgressHandler = std::function<void(qint64 received, qint64 expected)>;

    // `applicationSupportFolder` holds "Murmurscribe/Models", the models
    // folder. Touches no file.
    Nemotron3ModelStore(FileOps& files, const Clock& clock, QString applicationSupportFolder,
                        ResumableTransferOptions options = {});

    // ".../Murmurscribe/Models".
    QString modelsDirectory() const;
    // ".../Murmurscribe/Models/DiarizerNemotron3".
    QString modelDirectory() const;

    // The marker matches the model build and the tree holds exactly its files with
    // their sizes. Never fails; deletes nothing.
    bool isInstalledAndVerified(const QString& modelFolder, const Nemotron3ModelSpec& spec) const;

    // Fetches the model build's archive (resuming an earlier attempt's bytes),
    // calls `extractionStarted` once the archive is complete, then checks,
    // unpacks and commits it on the thread pool under the install lock.
    // Throws the transfer's error, Nemotron3ModelError (the transfer's files
    // are then deleted, so the next attempt starts from byte 0) or a
    // file-system error (they stay for a resume).
    QCoro::Task<> downloadAndInstall(QString modelFolder, Nemotron3ModelSpec spec, ProgressHandler progress,
                                     std::function<void()> extractionStarted);
    // Cancels every transfer this store has in flight; their
    // downloadAndInstall fails with the transfer's cancellation. An install
    // already past its download runs to its end.
    void cancelDownloads();

    // The transfer's description of the model build's archive.
    // Its transactions live in ".downloads" beside the model folder.
    ResumableModelDownloadArtifact artifact(const QString& modelFolder, const Nemotron3ModelSpec& spec) const;

    // Size first, then the digest. Throws archiveSizeMismatch,
    // archiveChecksumMismatch, or the read error of the hashing.
    void verifyArchive(const QString& archive, const Nemotron3ModelSpec& spec) const;
    // The file's SHA-256 in 1 MiB reads, lower-case hex. Throws PosixError.
    QString fileSHA256(const QString& file) const;
    // verifyArchive, then installArchive under the install lock of the
    // models folder.
    void installUnderLock(const QString& modelFolder, const QString& archive, const Nemotron3ModelSpec& spec);
    // Unpacks into a staging folder beside the (resolved) model folder,
    // checks the tree and every file's digest, writes the marker and moves
    // the staging folder onto the model folder in one step. The caller holds
    // the install lock.
    void installArchive(const QString& modelFolder, const QString& archive, const Nemotron3ModelSpec& spec);
    // Every entry name is checked before unzip runs. Throws unpackFailed for
    // a non-zero exit status, the launch error, or ModelError for an archive
    // whose entries could leave the folder.
    void unpackArchive(const QString& archive, const QString& destination);
    // Exactly the model build's files with their sizes, no symbolic link; hidden
    // items and folders are ignored. Throws installedTreeInvalid, or the
    // error of an item whose properties could not be read.
    void verifyInstalledTree(const QString& folder, const Nemotron3ModelSpec& spec) const;

    // Deletes the folder's children named kStagingPrefix + anything. Never
    // fails.
    void removeStaleStagingFolders(const QString& folder);
    // Under the install lock of the models folder (when it exists), the
    // staging folders beside the resolved model folder. Never fails.
    void cleanUpStaleStaging(const QString& modelFolder);

    // Runs `body` holding the process-wide install lock and, where the lock
    // file in `folder` can be opened, an exclusive flock on it: the body
    // still runs, serialised within the process only, when it cannot.
    // Creates `folder` first (its failure throws PosixError). The body's
    // result, or its exception.
    bool withInstallLock(const QString& folder, const std::function<bool()>& body);

    // Deletes the marker of the resolved model folder. Throws PosixError,
    // also when there is none.
    void removeVerifiedMarker(const QString& modelFolder);
    // The model folder's device and inode now; none when it cannot be read.
    std::optional<Nemotron3FolderIdentity> folderIdentity(const QString& modelFolder) const;
    // Deletes the marker when the folder is still the one `recorded` names;
    // sets `changed` when another tree replaced it, or when nothing was
    // recorded but a folder is there now (or the other way round). Always
    // false, so that it can be a withInstallLock body.
    bool invalidateMarkerIfUnchanged(const QString& modelFolder, const std::optional<Nemotron3FolderIdentity>& recorded,
                                     bool& changed);

    // "installed archive=<name> manifest=<12 hex> units=all last_check=<text>"
    // (or "not_installed ..."), for the program's pinned build; with none
    // pinned, archive and manifest read "none".
    QString statusLine(const QString& modelFolder, const SpeakerModelLastCheck& lastCheck) const;
    QString statusLine(const QString& modelFolder, const std::optional<Nemotron3ModelSpec>& spec,
                       const SpeakerModelLastCheck& lastCheck) const;

private:
    FileOps& m_files;
    const Clock& m_clock;
    QString m_applicationSupportFolder;
    ResumableTransferOptions m_options;
    SpeakerModelTransfers m_transfers;
};
