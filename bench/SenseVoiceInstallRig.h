#pragma once

// What the benchmarks of a whole SenseVoice install share: an archive of
// the model's folder holding one incompressible payload, and the program's
// speech model manager over a store of its own that fetches it from a
// loopback HTTPS server, with fakes for everything but the download, the
// checks and the unpacking.

#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/ModelManager.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelStore.h"
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// xorshift64: incompressible bytes, so the archive's size is the payload's
// whichever way it is zipped, made at several hundred MB/s.
inline bool writePseudoRandomFile(const QString& path, qint64 size, quint64 seed) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint64> block(131072);
    quint64 state = seed;
    for (qint64 left = size; left > 0;) {
        for (quint64& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const qint64 count = std::min<qint64>(left, static_cast<qint64>(block.size() * sizeof(quint64)));
        if (file.write(reinterpret_cast<const char*>(block.data()), count) != count)
            return false;
        left -= count;
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

inline const QString kSenseVoicePayloadName = QStringLiteral("model.safetensors");
inline const QString kSenseVoiceServerPath = QStringLiteral("/SenseVoiceSmallMLX-fp16.zip");

// Whether `folder` holds the payload, a plain file of `bytes`.
inline bool holdsSenseVoicePayload(const QString& folder, qint64 bytes) {
    const QFileInfo payload(folder + u'/' + kSenseVoicePayloadName);
    return payload.isFile() && !payload.isSymLink() && payload.size() == bytes;
}

struct SenseVoiceArchive {
    QString path;
    qint64 bytes = 0;
    QString sha256;
};

// The zipped model folder with a payload of `payloadBytes`, in `root`; none,
// with the reason printed after `program`, when it cannot be made.
inline std::optional<SenseVoiceArchive> makeSenseVoiceArchive(const QString& root, qint64 payloadBytes,
                                                              const char* program) {
    const QString source = root + QStringLiteral("/source");
    const QString folderName = ModelStore::kSenseVoiceFolderName.toString();
    SenseVoiceArchive archive{root + QStringLiteral("/SenseVoiceSmallMLX-fp16.zip"), 0, {}};
    if (!QDir().mkpath(source + u'/' + folderName) ||
        !writePseudoRandomFile(source + u'/' + folderName + u'/' + kSenseVoicePayloadName, payloadBytes,
                               0x9e3779b97f4a7c15)) {
        std::fprintf(stderr, "%s: the payload could not be written\n", program);
        return std::nullopt;
    }
    // Stored: the bytes are incompressible, and deflate would only spend the
    // set-up's time finding that out.
    QProcess zip;
    zip.setWorkingDirectory(source);
    zip.start(QStringLiteral("/usr/bin/zip"),
              {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-0"), archive.path, folderName});
    if (!zip.waitForStarted(10'000) || !zip.waitForFinished(-1) || zip.exitStatus() != QProcess::NormalExit ||
        zip.exitCode() != 0) {
        std::fprintf(stderr, "%s: zip failed: %s\n", program, zip.readAllStandardError().constData());
        return std::nullopt;
    }
    removeFileTree(LinuxFileOps::shared(), source);
    archive.bytes = QFileInfo(archive.path).size();
    try {
        archive.sha256 = fileSHA256Hex(LinuxFileOps::shared(), archive.path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: the archive could not be hashed: %s\n", program, error.what());
        return std::nullopt;
    }
    return archive;
}

// The program's manager over a store below `root`, offered `archive` by
// `server`, whose authority it trusts.
class SenseVoiceManagerRig {
public:
    SenseVoiceManagerRig(const QString& root, const LoopbackHttpServer& server, const SenseVoiceArchive& archive,
                         qint64 payloadBytes)
        : m_store(LinuxFileOps::shared(), m_settings,
                  {root + QStringLiteral("/share"), root + QStringLiteral("/home")}),
          m_temporaryFolders(root + QStringLiteral("/private-tmp")), m_capacity(m_volume, LinuxFileOps::shared()) {
        QDir().mkpath(root + QStringLiteral("/home"));
        m_engines.senseVoiceRoot = m_store.speechModelsPath();
        m_engines.senseVoiceInstalledAt = [payloadBytes](const QString& folder) {
            return holdsSenseVoicePayload(folder, payloadBytes);
        };
        ModelServerCatalogue catalogue = ModelServerCatalogue::published(server.url());
        catalogue.senseVoice.byteCount = archive.bytes;
        catalogue.senseVoice.sha256 = archive.sha256;
        ResumableTransferOptions transfer;
        transfer.extraCertificateAuthorities = server.certificateAuthorities();
        manager = std::make_unique<ModelManager>(ModelManager::Services {
            m_store, m_settings, m_temporaryFolders, m_engines, m_meetings, m_os, m_capacity, m_qwen3,
            SystemClock::shared(), QtTimerSource::shared(), std::move(catalogue), std::move(transfer)});
    }

    const ModelStore& store() const { return m_store; }
    // Where an install puts the model's folder.
    QString installedFolder() const {
        return m_store.speechModelsPath() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    }

    // The model and its transaction removed, so that the next install fetches
    // every byte again; false, with the reason printed, when either stayed.
    bool remove(const char* program) {
        manager->deleteSenseVoice();
        const std::optional<ResumableModelDownloadArtifact> artifact = manager->senseVoiceArtifact();
        if (manager->senseVoiceState().kind != ModelInstallationState::Kind::notInstalled || !artifact ||
            QFileInfo::exists(artifact->transactionFolder())) {
            std::fprintf(stderr, "%s: the model or its transfer outlived the delete\n", program);
            return false;
        }
        return true;
    }

private:
    FakeSettingsStore m_settings;
    ModelStore m_store;
    FakeTemporaryFolders m_temporaryFolders;
    FakeEngineModelChecks m_engines;
    FakeMeetingLifecycleQuery m_meetings;
    FakeOsFeatures m_os;
    FakeVolumeCapacity m_volume;
    VolumeModelDiskCapacity m_capacity;
    const Qwen3PinnedFiles m_qwen3 = Qwen3PinnedFiles::published();

public:
    std::unique_ptr<ModelManager> manager;
};

} // namespace bench
