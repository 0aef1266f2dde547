// The whole install of a 200 MB SenseVoice archive from a loopback HTTPS
// server (resumable download, size and digest checks, unzip after the entry
// check, the check of the unpacked files and the move into the store),
// against `curl -o`, `sha256sum` and `unzip` of the same archive from the
// same server in the same run. The two alternate, after one warm-up of each,
// so that neither is favoured by the page cache or the disk's writeback.
// Reported, never asserted: the medians, their ratio (aim: at most 1.3) and
// the phases of both sides. Exits non-zero only when a run failed.
//
//   model_install_bench [rounds]     (default 5)
#include "BenchSmoke.h"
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
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const qint64 kPayloadBytes = bench::sized<qint64>(200'000'000, 1'000'000);
const int kDefaultRounds = bench::rounds(5);
constexpr double kGoalRatio = 1.3;
const QString kServerPath = u"/SenseVoiceSmallMLX-fp16.zip"_s;
const QString kPayloadName = u"model.safetensors"_s;
// A hang guard only: a run on this machine takes a few seconds.
constexpr std::chrono::minutes kRunTimeout {10};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// xorshift64: incompressible bytes, so the archive's size is the payload's
// whichever way it is zipped, made at several hundred MB/s.
bool writePseudoRandomFile(const QString& path, qint64 size, quint64 seed) {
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

bool runProcess(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                QByteArray* output = nullptr) {
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted(10'000) || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "model_install_bench: %s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool holdsPayload(const QString& folder) {
    const QFileInfo payload(folder + u'/' + kPayloadName);
    return payload.isFile() && !payload.isSymLink() && payload.size() == kPayloadBytes;
}

// Every run starts with no dirty pages of the run before waiting for writeback.
void settleDisk() { ::sync(); }

struct PipelineRun {
    double total = 0;
    // Until the archive is on disk, synced and promoted; the hash; then the
    // unzip, the check of the unpacked files and the move into the store.
    double download = 0;
    double hash = 0;
    double unpack = 0;
};

struct BaselineRun {
    double total = 0;
    double curl = 0;
    double sha256sum = 0;
    double unzip = 0;
};

class Pipeline {
public:
    Pipeline(const QString& root, const LoopbackHttpServer& server, qint64 archiveBytes, const QString& digest)
        : m_appSupport(root + u"/share"_s), m_store(LinuxFileOps::shared(), m_settings, {m_appSupport, root + u"/home"_s}),
          m_temporaryFolders(root + u"/private-tmp"_s), m_capacity(m_volume, LinuxFileOps::shared()) {
        QDir().mkpath(root + u"/home"_s);
        m_engines.senseVoiceRoot = m_store.speechModelsPath();
        m_engines.senseVoiceInstalledAt = [](const QString& folder) { return holdsPayload(folder); };
        ModelServerCatalogue catalogue = ModelServerCatalogue::published(server.url());
        catalogue.senseVoice.byteCount = archiveBytes;
        catalogue.senseVoice.sha256 = digest;
        ResumableTransferOptions transfer;
        transfer.extraCertificateAuthorities = server.certificateAuthorities();
        m_manager = std::make_unique<ModelManager>(ModelManager::Services {
            m_store, m_settings, m_temporaryFolders, m_engines, m_meetings, m_os, m_capacity, m_qwen3,
            SystemClock::shared(), QtTimerSource::shared(), std::move(catalogue), std::move(transfer)});
    }

    std::optional<PipelineRun> installOnce() {
        ModelManager& manager = *m_manager;
        if (manager.senseVoiceState().kind != ModelInstallationState::Kind::notInstalled) {
            std::fprintf(stderr, "model_install_bench: SenseVoice was not removed before the install\n");
            return std::nullopt;
        }
        using Kind = ModelInstallationState::Kind;
        std::array<qint64, 6> firstSeenNs;
        firstSeenNs.fill(-1);
        QElapsedTimer timer;
        const QMetaObject::Connection watch =
            QObject::connect(&manager, &ModelManager::senseVoiceStateChanged, &manager, [&] {
                qint64& seen = firstSeenNs[static_cast<size_t>(manager.senseVoiceState().kind)];
                if (seen < 0)
                    seen = timer.nsecsElapsed();
            });
        std::exception_ptr failure;
        timer.start();
        try {
            runTask(manager.downloadSenseVoiceModel(), kRunTimeout);
        } catch (...) {
            failure = std::current_exception();
        }
        const qint64 endNs = timer.nsecsElapsed();
        QObject::disconnect(watch);
        if (failure) {
            QString detail = u"not a std::exception"_s;
            visitError(failure, [&](const std::exception& held) { detail = QString::fromUtf8(held.what()); });
            std::fprintf(stderr, "model_install_bench: the install failed: %s\n", qPrintable(detail));
            return std::nullopt;
        }
        const QString installed = m_store.speechModelsPath() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
        if (manager.senseVoiceState().kind != Kind::installed || !holdsPayload(installed)) {
            std::fprintf(stderr, "model_install_bench: the install ended without the model in the store\n");
            return std::nullopt;
        }
        const qint64 verifyingNs = firstSeenNs[static_cast<size_t>(Kind::verifying)];
        const qint64 extractingNs = firstSeenNs[static_cast<size_t>(Kind::extracting)];
        if (verifyingNs < 0 || extractingNs < verifyingNs) {
            std::fprintf(stderr, "model_install_bench: the install skipped a state\n");
            return std::nullopt;
        }
        return PipelineRun {static_cast<double>(endNs) / 1e9, static_cast<double>(verifyingNs) / 1e9,
                            static_cast<double>(extractingNs - verifyingNs) / 1e9,
                            static_cast<double>(endNs - extractingNs) / 1e9};
    }

    // The model and its transaction go, so that the next install fetches
    // every byte again.
    bool remove() {
        m_manager->deleteSenseVoice();
        const std::optional<ResumableModelDownloadArtifact> artifact = m_manager->senseVoiceArtifact();
        if (!artifact || QFileInfo::exists(artifact->transactionFolder())) {
            std::fprintf(stderr, "model_install_bench: the transfer's files outlived the delete\n");
            return false;
        }
        return true;
    }

private:
    QString m_appSupport;
    FakeSettingsStore m_settings;
    ModelStore m_store;
    FakeTemporaryFolders m_temporaryFolders;
    FakeEngineModelChecks m_engines;
    FakeMeetingLifecycleQuery m_meetings;
    FakeOsFeatures m_os;
    FakeVolumeCapacity m_volume;
    VolumeModelDiskCapacity m_capacity;
    const Qwen3PinnedFiles m_qwen3 = Qwen3PinnedFiles::published();
    std::unique_ptr<ModelManager> m_manager;
};

class Baseline {
public:
    Baseline(const QString& root, const LoopbackHttpServer& server, QString digest)
        : m_folder(root + u"/baseline"_s), m_url(server.url(kServerPath).toString()),
          m_certificate(server.certificatePath()), m_digest(std::move(digest)) {
        QDir().mkpath(m_folder);
    }

    std::optional<BaselineRun> runOnce() {
        const QString archive = m_folder + u"/archive.zip"_s;
        const QString unpacked = m_folder + u"/unpacked"_s;
        if (!QDir().mkpath(unpacked))
            return std::nullopt;
        QByteArray hashed;
        QElapsedTimer timer;
        timer.start();
        if (!runProcess(u"/usr/bin/curl"_s, {u"-s"_s, u"--cacert"_s, m_certificate, u"-o"_s, archive, m_url}))
            return std::nullopt;
        const qint64 fetchedNs = timer.nsecsElapsed();
        if (!runProcess(u"/usr/bin/sha256sum"_s, {archive}, {}, &hashed))
            return std::nullopt;
        const qint64 hashedNs = timer.nsecsElapsed();
        if (!runProcess(u"/usr/bin/unzip"_s, {u"-q"_s, u"-o"_s, archive, u"-d"_s, unpacked}))
            return std::nullopt;
        const qint64 endNs = timer.nsecsElapsed();
        if (QString::fromLatin1(hashed.left(64)) != m_digest ||
            !holdsPayload(unpacked + u'/' + ModelStore::kSenseVoiceFolderName.toString())) {
            std::fprintf(stderr, "model_install_bench: curl, sha256sum and unzip did not give the model back\n");
            return std::nullopt;
        }
        return BaselineRun {static_cast<double>(endNs) / 1e9, static_cast<double>(fetchedNs) / 1e9,
                            static_cast<double>(hashedNs - fetchedNs) / 1e9,
                            static_cast<double>(endNs - hashedNs) / 1e9};
    }

    bool remove() {
        for (const QString& path : {m_folder + u"/archive.zip"_s, m_folder + u"/unpacked"_s}) {
            if (const int error = removeFileTree(LinuxFileOps::shared(), path); error != 0 && error != ENOENT) {
                std::fprintf(stderr, "model_install_bench: the baseline's output could not be removed (errno %d)\n",
                             error);
                return false;
            }
        }
        return true;
    }

private:
    QString m_folder;
    QString m_url;
    QString m_certificate;
    QString m_digest;
};

void printPipeline(const char* label, const PipelineRun& run) {
    std::printf("%s pipeline %.2f s (download %.2f, sha-256 %.2f, unzip and place %.2f)\n", label, run.total,
                run.download, run.hash, run.unpack);
}

void printBaseline(const char* label, const BaselineRun& run) {
    std::printf("%s curl+sha256sum+unzip %.2f s (curl %.2f, sha256sum %.2f, unzip %.2f)\n", label, run.total,
                run.curl, run.sha256sum, run.unzip);
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    int rounds = kDefaultRounds;
    if (argc > 1) {
        bool ok = false;
        rounds = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || rounds < 1) {
            std::fprintf(stderr, "usage: model_install_bench [rounds]\n");
            return 2;
        }
    }

    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString source = root.filePath(u"source"_s);
    const QString folder = source + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    const QString archive = root.filePath(u"SenseVoiceSmallMLX-fp16.zip"_s);
    if (!QDir().mkpath(folder) || !writePseudoRandomFile(folder + u'/' + kPayloadName, kPayloadBytes, 0x9e3779b97f4a7c15))
        return 1;
    // Stored: the bytes are incompressible, and deflate would only spend the
    // set-up's time finding that out.
    if (!runProcess(u"/usr/bin/zip"_s, {u"-q"_s, u"-r"_s, u"-0"_s, archive, ModelStore::kSenseVoiceFolderName.toString()},
                    source))
        return 1;
    removeFileTree(LinuxFileOps::shared(), source);
    const qint64 archiveBytes = QFileInfo(archive).size();
    QString digest;
    try {
        digest = fileSHA256Hex(LinuxFileOps::shared(), archive);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "model_install_bench: the archive could not be hashed: %s\n", error.what());
        return 1;
    }
    std::printf("archive: %lld bytes (zip -0 of %lld pseudo-random bytes), sha-256 %s\n",
                static_cast<long long>(archiveBytes), static_cast<long long>(kPayloadBytes), qPrintable(digest));

    LoopbackHttpServer server {LoopbackHttpServer::Scheme::https};
    server.serveResource(kServerPath, {.file = archive, .etag = "\"bench\""});

    Pipeline pipeline(root.path(), server, archiveBytes, digest);
    Baseline baseline(root.path(), server, digest);

    const auto pipelineRun = [&]() -> std::optional<PipelineRun> {
        settleDisk();
        std::optional<PipelineRun> run = pipeline.installOnce();
        if (!run || !pipeline.remove())
            return std::nullopt;
        return run;
    };
    const auto baselineRun = [&]() -> std::optional<BaselineRun> {
        settleDisk();
        std::optional<BaselineRun> run = baseline.runOnce();
        if (!baseline.remove())
            return std::nullopt;
        return run;
    };

    const std::optional<PipelineRun> pipelineWarmUp = pipelineRun();
    if (!pipelineWarmUp)
        return 1;
    printPipeline("warm-up:", *pipelineWarmUp);
    const std::optional<BaselineRun> baselineWarmUp = baselineRun();
    if (!baselineWarmUp)
        return 1;
    printBaseline("warm-up:", *baselineWarmUp);

    std::vector<double> pipelineTotals, downloads, hashes, unpacks;
    std::vector<double> baselineTotals, curls, sums, unzips;
    for (int round = 1; round <= rounds; ++round) {
        const std::optional<PipelineRun> ours = pipelineRun();
        if (!ours)
            return 1;
        const std::string label = "round " + std::to_string(round) + ":";
        printPipeline(label.c_str(), *ours);
        const std::optional<BaselineRun> theirs = baselineRun();
        if (!theirs)
            return 1;
        printBaseline(label.c_str(), *theirs);
        pipelineTotals.push_back(ours->total);
        downloads.push_back(ours->download);
        hashes.push_back(ours->hash);
        unpacks.push_back(ours->unpack);
        baselineTotals.push_back(theirs->total);
        curls.push_back(theirs->curl);
        sums.push_back(theirs->sha256sum);
        unzips.push_back(theirs->unzip);
    }

    const double ourMedian = median(pipelineTotals);
    const double theirMedian = median(baselineTotals);
    std::printf("medians of %d rounds: pipeline download %.2f s, sha-256 %.2f s, unzip and place %.2f s; "
                "curl %.2f s, sha256sum %.2f s, unzip %.2f s\n",
                rounds, median(downloads), median(hashes), median(unpacks), median(curls), median(sums),
                median(unzips));
    std::printf("model_install_bench: pipeline median %.2f s, curl+sha256sum+unzip median %.2f s, ratio %.2f "
                "(goal <= %.2f)\n",
                ourMedian, theirMedian, ourMedian / theirMedian, kGoalRatio);
    return 0;
}
