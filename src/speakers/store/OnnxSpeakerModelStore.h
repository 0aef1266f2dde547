#pragma once

#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/transfer/ResumableModelDownload.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "speakers/store/OnnxSpeakerModelSpec.h"
#include "speakers/store/SpeakerModelTransfers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class FileOps;

// The speaker diarization's model folder on disk: the two ONNX files from
// the model hub, each checked against the digest and size the catalogue
// pins or the hub publishes, staged beside the folder and committed with the
// verified marker under the install lock. In `speakerstore`.
//
// One per program. It keeps no state but the transfers in flight (so that
// they can be cancelled); the install lock is process-wide and, through its
// lock file, shared with other instances. Everything but downloadAndInstall
// blocks on disk work.
class OnnxSpeakerModelStore final : public OnnxSpeakerModelFiles {
public:
    static constexpr QStringView kModelFolderName = u"SpeakerDiarizationONNX";
    static constexpr QStringView kLockFileName = u".speaker-onnx-install.lock";
    static constexpr QStringView kDownloadsFolderName = u".downloads";
    static constexpr QStringView kStagingPrefix = u".SpeakerDiarizationONNX-install-";
    // Followed by the file's relative path.
    static constexpr QStringView kTransferIdentifierPrefix = u"speaker-diarization-onnx-";
    // The two files as the hub serves them, 5.7 MB and 39.6 MB.
    static constexpr qint64 kApproximateDownloadBytes = 45'300'000;

    // A downloaded file that passed its size and digest check, ready to be
    // moved into the folder.
    struct CheckedFile {
        QString relativePath;
        QString payload;
        qint64 byteCount = 0;
        QString sha256;
    };

    // `applicationSupportFolder` holds "Murmurscribe/Models". Without a spec
    // nothing is installed and nothing is fetched. Touches no file.
    OnnxSpeakerModelStore(FileOps& files, const Clock& clock, QString applicationSupportFolder,
                          std::optional<OnnxSpeakerModelSpec> spec, ResumableTransferOptions options = {});

    // ".../Murmurscribe/Models".
    QString modelsDirectory() const;

    QString modelFolder() const override;
    bool hasSource() const override;
    QString segmentationModelPath() const override;
    QString embeddingModelPath() const override;
    QStringList fileNames() const override;
    qint64 approximateDownloadBytes() const override;
    void cleanUpStaleStaging() override;
    bool isInstalledAndVerified() const override;
    std::optional<QString> installedFilesIdentity() const override;
    std::optional<ParakeetIntegrityIssue> quickCheck() const override;
    std::optional<Nemotron3FolderIdentity> folderIdentity() const override;
    bool invalidateInstallIfUnchanged(const std::optional<Nemotron3FolderIdentity>& identity) override;
    QCoro::Task<> downloadAndInstall(std::function<void(qint64 received, qint64 expected)> progress,
                                     std::function<void()> verifying) override;
    void cancelDownloads() override;
    QString statusLine(const SpeakerModelLastCheck& lastCheck) const override;

    // The transfer's description of one file, before the hub is asked for
    // what it publishes. Its transactions live in ".downloads" beside the
    // model folder.
    ResumableModelDownloadArtifact artifact(const OnnxSpeakerModelFile& file) const;

    // Under the install lock: moves the checked files into a fresh staging
    // folder beside the (resolved) model folder, writes the marker and puts
    // the folder in place in one step. The staging folder goes on any
    // failure. Throws installedTreeInvalid, or the file system's error.
    void installCheckedFiles(const std::vector<CheckedFile>& checked);
    // Runs `body` holding the install lock of the models folder, which is
    // created first (its failure throws PosixError).
    bool withInstallLock(const std::function<bool()>& body);

private:
    // The model folder with its link resolved; none when that fails.
    std::optional<QString> resolvedModelFolder() const;
    // The marker's records when the folder holds exactly the two files it
    // vouches for; empty otherwise.
    std::vector<OnnxModelFolderRecord> installedRecords() const;
    void installFiles(const std::vector<CheckedFile>& checked);

    FileOps& m_files;
    const Clock& m_clock;
    QString m_applicationSupportFolder;
    std::optional<OnnxSpeakerModelSpec> m_spec;
    ResumableTransferOptions m_options;
    SpeakerModelTransfers m_transfers;
    // Moves on every cancelDownloads, so a download between two transfers
    // notices it too.
    std::atomic<quint64> m_cancelGeneration = 0;
};
