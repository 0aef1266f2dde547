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
#include "SenseVoiceInstallRig.h"
#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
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
const QString kServerPath = bench::kSenseVoiceServerPath;
// A hang guard only: a run on this machine takes a few seconds.
constexpr std::chrono::minutes kRunTimeout {10};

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
    return bench::holdsSenseVoicePayload(folder, kPayloadBytes);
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
    Pipeline(const QString& root, const LoopbackHttpServer& server, const bench::SenseVoiceArchive& archive)
        : m_rig(root, server, archive, kPayloadBytes) {}

    std::optional<PipelineRun> installOnce() {
        ModelManager& manager = *m_rig.manager;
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
        if (manager.senseVoiceState().kind != Kind::installed || !holdsPayload(m_rig.installedFolder())) {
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
    bool remove() { return m_rig.remove("model_install_bench"); }

private:
    bench::SenseVoiceManagerRig m_rig;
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
    const std::optional<bench::SenseVoiceArchive> made =
        bench::makeSenseVoiceArchive(root.path(), kPayloadBytes, "model_install_bench");
    if (!made)
        return 1;
    const QString archive = made->path;
    const qint64 archiveBytes = made->bytes;
    const QString digest = made->sha256;
    std::printf("archive: %lld bytes (zip -0 of %lld pseudo-random bytes), sha-256 %s\n",
                static_cast<long long>(archiveBytes), static_cast<long long>(kPayloadBytes), qPrintable(digest));

    LoopbackHttpServer server {LoopbackHttpServer::Scheme::https};
    server.serveResource(kServerPath, {.file = archive, .etag = "\"bench\""});

    Pipeline pipeline(root.path(), server, *made);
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

    const double ourMedian = bench::median(pipelineTotals);
    const double theirMedian = bench::median(baselineTotals);
    std::printf("medians of %d rounds: pipeline download %.2f s, sha-256 %.2f s, unzip and place %.2f s; "
                "curl %.2f s, sha256sum %.2f s, unzip %.2f s\n",
                rounds, bench::median(downloads), bench::median(hashes), bench::median(unpacks),
                bench::median(curls), bench::median(sums), bench::median(unzips));
    std::printf("model_install_bench: pipeline median %.2f s, curl+sha256sum+unzip median %.2f s, ratio %.2f "
                "(goal <= %.2f)\n",
                ourMedian, theirMedian, ourMedian / theirMedian, kGoalRatio);
    return 0;
}
