#pragma once

#include "models/parakeet/ParakeetModelIntegrity.h"
#include "speakers/store/Nemotron3ModelStore.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SpeakerModelLastCheck;

// The two ONNX files the speaker diarization loads (the segmentation model
// and the speaker-embedding model) in their folder: where they are, whether
// they are installed and verified, their download and install, and the
// diagnostics status line. The run's readiness works through this, so that
// its tests script it.
class OnnxSpeakerModelFiles {
public:
    virtual ~OnnxSpeakerModelFiles() = default;

    // ".../Murmurscribe/Models/SpeakerDiarizationONNX".
    virtual QString modelFolder() const = 0;
    // The catalogue names both files; without it there is nothing to fetch.
    virtual bool hasSource() const = 0;
    // The two files in the resolved model folder.
    virtual QString segmentationModelPath() const = 0;
    virtual QString embeddingModelPath() const = 0;
    // The two files' names, segmentation first, for log lines and receipts.
    virtual QStringList fileNames() const = 0;
    // What the download comes to before the hub has published the sizes.
    virtual qint64 approximateDownloadBytes() const = 0;

    // Blocking, for the thread pool.

    // Removes abandoned staging folders under the install lock. Never fails.
    virtual void cleanUpStaleStaging() = 0;
    // The marker and exactly the two files at the marker's sizes. Never
    // fails; deletes nothing.
    virtual bool isInstalledAndVerified() const = 0;
    // SHA-256 (lower-case hex) of the installed marker's sorted lines
    // "path\tsize\tsha256\n"; none when nothing verified is installed.
    virtual std::optional<QString> installedFilesIdentity() const = 0;
    // Presence, kind, size and a readable head and tail of both files; none
    // when they pass.
    virtual std::optional<ParakeetIntegrityIssue> quickCheck() const = 0;
    virtual std::optional<Nemotron3FolderIdentity> folderIdentity() const = 0;
    // Under the install lock: deletes the marker when the folder is still the
    // one `identity` names. True when a reinstall may go ahead (the marker is
    // gone, or nothing is there); false when another process replaced the
    // folder meanwhile, which is then checked again rather than reinstalled.
    virtual bool invalidateInstallIfUnchanged(const std::optional<Nemotron3FolderIdentity>& identity) = 0;

    // Asks the hub for both published digests and sizes first (so the
    // progress, called on any thread, has the real total from its first
    // report), fetches both
    // (resuming earlier bytes), calls `verifying` once both transfers are
    // complete, checks the size and digest of each, stages them, writes the
    // marker and commits under the install lock. Throws OnnxSpeakerModelError
    // (the refused file's transfer is then deleted, so its next attempt
    // starts from byte 0), the transfer's error or PosixError (the transfers
    // are kept for a resume); ModelError::serverUnavailable() without a
    // source.
    virtual QCoro::Task<> downloadAndInstall(std::function<void(qint64 received, qint64 expected)> progress,
                                             std::function<void()> verifying) = 0;
    // Cancels the transfers in flight; their downloadAndInstall fails with
    // the transfer's cancellation.
    virtual void cancelDownloads() = 0;

    // "installed files=model.onnx,3dspeaker_...onnx identity=<12 hex> units=cpu last_check=<text>"
    // (or "not_installed ...", identity "none").
    virtual QString statusLine(const SpeakerModelLastCheck& lastCheck) const = 0;
};
