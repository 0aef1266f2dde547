#pragma once

// What the benchmarks of a whole SenseVoice install share: the two files of
// the model's folder as the model hub serves them (a large incompressible
// "model.int8.onnx" from its large-file store behind a redirect that
// publishes its SHA-256 and size, a small "tokens.txt" from plain git under
// its git blob name) on a loopback hub, and the program's speech model
// manager over a store of its own that downloads, checks and installs the
// folder, with fakes for everything but the download, the checks and the
// move into the store.

#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/ForwardingFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/manager/ModelManager.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/transfer/ResumableModelDownloadArtifact.h"
#include "support/LoopbackModelHub.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <atomic>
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

// xorshift64: incompressible bytes, so that nothing on the way (TLS, the
// page cache) gains from their content, made at several hundred MB/s.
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

// The hub repository's folder at "main", as the manager asks for it.
inline const QString kSenseVoiceHubFolder =
    QStringLiteral("/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/");

struct SenseVoiceHubFile {
    QString name;
    // The served copy on disk.
    QString path;
    qint64 bytes = 0;
    QString sha256;

    QString hubPath() const { return kSenseVoiceHubFolder + name; }
};

// The model file first, as the manager fetches them.
struct SenseVoiceHubFiles {
    SenseVoiceHubFile model;
    SenseVoiceHubFile tokens;

    qint64 bytes() const { return model.bytes + tokens.bytes; }
};

// Whether `folder` holds both files as plain files of their served sizes.
inline bool holdsSenseVoiceFiles(const QString& folder, const SenseVoiceHubFiles& served) {
    for (const SenseVoiceHubFile* file : {&served.model, &served.tokens}) {
        const QFileInfo held(folder + u'/' + file->name);
        if (!held.isFile() || held.isSymLink() || held.size() != file->bytes)
            return false;
    }
    return true;
}

// The hub's two files in `root`, the model of `modelBytes` and a token table
// of `tokenCount` lines, each served by `hub` with the headers the real hub
// sends; none, with the reason printed after `program`, when they cannot be
// made.
inline std::optional<SenseVoiceHubFiles> serveSenseVoiceFiles(LoopbackModelHub& hub, const QString& root,
                                                              qint64 modelBytes, int tokenCount,
                                                              const char* program) {
    SenseVoiceHubFiles served {
        {OnnxSpeechModelFolders::kSenseVoiceModelFileName.toString(), root + QStringLiteral("/served-model"), 0, {}},
        {OnnxSpeechModelFolders::kSenseVoiceTokensFileName.toString(), root + QStringLiteral("/served-tokens"), 0, {}}};
    QByteArray tokens;
    for (int token = 0; token < tokenCount; ++token)
        tokens += "tok" + QByteArray::number(token, 36) + ' ' + QByteArray::number(token) + '\n';
    QFile tokensFile(served.tokens.path);
    if (!writePseudoRandomFile(served.model.path, modelBytes, 0x9e3779b97f4a7c15) ||
        !tokensFile.open(QIODevice::WriteOnly) || tokensFile.write(tokens) != tokens.size() ||
        !tokensFile.flush()) {
        std::fprintf(stderr, "%s: the served files could not be written\n", program);
        return std::nullopt;
    }
    tokensFile.close();
    for (SenseVoiceHubFile* file : {&served.model, &served.tokens}) {
        file->bytes = QFileInfo(file->path).size();
        try {
            file->sha256 = fileSHA256Hex(LinuxFileOps::shared(), file->path);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s could not be hashed: %s\n", program, qPrintable(file->name), error.what());
            return std::nullopt;
        }
    }
    hub.serveFile(served.model.hubPath(), served.model.path,
                  LoopbackModelHub::published(served.model.sha256, served.model.bytes));
    hub.serveGitFile(served.tokens.hubPath(), served.tokens.path,
                     '"' + LoopbackModelHub::gitBlobName(tokens).toLatin1() + '"');
    return served;
}

// The real file calls, with the moments of an install's steps noted as its
// renames show them: the model's transfer promotes its finished file (the
// download is over), then the checked file moves into the staging folder
// (its hash is over). Renames run on the transfers' threads too.
class InstallStepFiles final : public ForwardingFileOps {
public:
    // From now on, with no step seen.
    void restart() {
        m_fetchedNs = -1;
        m_checkedNs = -1;
        m_timer.start();
    }
    qint64 nsecsElapsed() const { return m_timer.nsecsElapsed(); }
    // -1 until the step was seen.
    qint64 modelFetchedNs() const { return m_fetchedNs; }
    qint64 modelCheckedNs() const { return m_checkedNs; }

    int rename(const char* from, const char* to) override {
        const int result = ForwardingFileOps::rename(from, to);
        if (result == 0) {
            const QString target = QFile::decodeName(to);
            // The model is fetched first: the first promotion is its own.
            if (target.endsWith(u'/' + ResumableModelDownloadArtifact::kDownloadedFileName.toString()))
                noteOnce(m_fetchedNs);
            else if (target.endsWith(u'/' + OnnxSpeechModelFolders::kSenseVoiceModelFileName.toString()))
                noteOnce(m_checkedNs);
        }
        return result;
    }

private:
    void noteOnce(std::atomic<qint64>& stamp) {
        qint64 unseen = -1;
        stamp.compare_exchange_strong(unseen, m_timer.nsecsElapsed());
    }

    QElapsedTimer m_timer;
    std::atomic<qint64> m_fetchedNs {-1};
    std::atomic<qint64> m_checkedNs {-1};
};

// The program's manager over a store below `root`, offered the SenseVoice
// files by `hub`, whose authority it trusts and whose content network it
// may be redirected to.
class SenseVoiceManagerRig {
public:
    SenseVoiceManagerRig(const QString& root, const LoopbackModelHub& hub)
        : m_store(m_files, m_settings, {root + QStringLiteral("/share"), root + QStringLiteral("/home")}),
          m_temporaryFolders(root + QStringLiteral("/private-tmp")), m_capacity(m_volume, LinuxFileOps::shared()) {
        QDir().mkpath(root + QStringLiteral("/home"));
        m_engines.senseVoiceRoot = m_store.speechModelsPath();
        // The engines' own check of an installed folder: its marker, and its
        // files as the marker records them.
        m_engines.senseVoiceInstalledAt = [this](const QString& folder) {
            return OnnxSpeechModelFolders::isSenseVoiceFolderInstalled(m_files, folder);
        };
        ModelServerCatalogue catalogue = ModelServerCatalogue::published(hub.origin());
        catalogue.redirectOrigins = {hub.contentOrigin()};
        ResumableTransferOptions transfer;
        transfer.extraCertificateAuthorities = hub.certificateAuthorities();
        manager = std::make_unique<ModelManager>(ModelManager::Services {
            m_store, m_settings, m_temporaryFolders, m_engines, m_meetings, m_os, m_capacity,
            SystemClock::shared(), QtTimerSource::shared(), std::move(catalogue), std::move(transfer)});
    }

    const ModelStore& store() const { return m_store; }
    InstallStepFiles& steps() { return m_files; }
    // Where an install puts the model's folder.
    QString installedFolder() const {
        return m_store.speechModelsPath() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    }

    // The model and its transfers removed, so that the next install fetches
    // every byte again; false, with the reason printed, when any stayed.
    bool remove(const char* program) {
        manager->deleteSenseVoice();
        const std::optional<std::vector<QByteArray>> transfers =
            listFolderNames(m_files, m_store.modelDownloadsDirectory());
        if (manager->senseVoiceState().kind != ModelInstallationState::Kind::notInstalled ||
            QFileInfo::exists(installedFolder()) ||
            manager->hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::senseVoice) ||
            (transfers && !transfers->empty())) {
            std::fprintf(stderr, "%s: the model or its transfers outlived the delete\n", program);
            return false;
        }
        return true;
    }

private:
    InstallStepFiles m_files;
    FakeSettingsStore m_settings;
    ModelStore m_store;
    FakeTemporaryFolders m_temporaryFolders;
    FakeEngineModelChecks m_engines;
    FakeMeetingLifecycleQuery m_meetings;
    FakeOsFeatures m_os;
    FakeVolumeCapacity m_volume;
    VolumeModelDiskCapacity m_capacity;

public:
    std::unique_ptr<ModelManager> manager;
};

} // namespace bench
