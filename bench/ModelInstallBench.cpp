// The whole install of SenseVoice's ONNX model folder from a loopback HTTPS
// model hub: a 200 MB incompressible "model.int8.onnx" behind the hub's
// redirect that publishes its SHA-256 and size, and a small "tokens.txt"
// under its git blob name, each fetched by its resumable transfer, checked
// for its size and digest and staged, then the folder's marker and its move
// into the store. Against `curl -o` of the same two files from the same hub
// and `sha256sum` of them, in the same run; the model folder holds plain
// files, so there is no unzip on either side any more. The two alternate,
// after one warm-up of each, so that neither is favoured by the page cache or
// the disk's writeback. Reports the medians, their ratio (goal: at most 1.3)
// and the phases of both sides. Exits non-zero when a run failed or the ratio
// missed its goal.
//
//   model_install_bench [rounds]     (default 5)
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "SenseVoiceInstallRig.h"
#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
#include "models/manager/ModelManager.h"
#include "support/LoopbackModelHub.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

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

const qint64 kModelBytes = bench::sized<qint64>(200'000'000, 1'000'000);
// About the size of the real token table.
const int kTokenCount = bench::sized(25'000, 100);
const int kDefaultRounds = bench::rounds(5);
constexpr double kGoalRatio = 1.3;
// A hang guard only: a run on this machine takes a few seconds.
constexpr std::chrono::minutes kRunTimeout {10};

bool runProcess(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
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

// Every run starts with no dirty pages of the run before waiting for writeback.
void settleDisk() { ::sync(); }

double seconds(qint64 ns) { return static_cast<double>(ns) / 1e9; }

struct PipelineRun {
    double total = 0;
    // Until the model's transfer has its file on disk, synced and promoted;
    // the model's size and SHA-256 check; then the token table's fetch and
    // checks, the marker and the move into the store.
    double download = 0;
    double hash = 0;
    double place = 0;
};

struct BaselineRun {
    double total = 0;
    double curl = 0;
    double sha256sum = 0;
};

class Pipeline {
public:
    Pipeline(const QString& root, const LoopbackModelHub& hub, const bench::SenseVoiceHubFiles& served)
        : m_rig(root, hub), m_served(served) {}

    std::optional<PipelineRun> installOnce() {
        ModelManager& manager = *m_rig.manager;
        if (manager.senseVoiceState().kind != ModelInstallationState::Kind::notInstalled) {
            std::fprintf(stderr, "model_install_bench: SenseVoice was not removed before the install\n");
            return std::nullopt;
        }
        bench::InstallStepFiles& steps = m_rig.steps();
        std::exception_ptr failure;
        steps.restart();
        try {
            runTask(manager.downloadSenseVoiceModel(), kRunTimeout);
        } catch (...) {
            failure = std::current_exception();
        }
        const qint64 endNs = steps.nsecsElapsed();
        if (failure) {
            QString detail = u"not a std::exception"_s;
            visitError(failure, [&](const std::exception& held) { detail = QString::fromUtf8(held.what()); });
            std::fprintf(stderr, "model_install_bench: the install failed: %s\n", qPrintable(detail));
            return std::nullopt;
        }
        if (manager.senseVoiceState().kind != ModelInstallationState::Kind::installed ||
            !bench::holdsSenseVoiceFiles(m_rig.installedFolder(), m_served)) {
            std::fprintf(stderr, "model_install_bench: the install ended without the model in the store\n");
            return std::nullopt;
        }
        const qint64 fetchedNs = steps.modelFetchedNs();
        const qint64 checkedNs = steps.modelCheckedNs();
        if (fetchedNs < 0 || checkedNs < fetchedNs) {
            std::fprintf(stderr, "model_install_bench: the install skipped a step\n");
            return std::nullopt;
        }
        return PipelineRun {seconds(endNs), seconds(fetchedNs), seconds(checkedNs - fetchedNs),
                            seconds(endNs - checkedNs)};
    }

    // The model and its transfers go, so that the next install fetches
    // every byte again.
    bool remove() { return m_rig.remove("model_install_bench"); }

private:
    bench::SenseVoiceManagerRig m_rig;
    const bench::SenseVoiceHubFiles& m_served;
};

class Baseline {
public:
    Baseline(const QString& root, const LoopbackModelHub& hub, const bench::SenseVoiceHubFiles& served)
        : m_folder(root + u"/baseline"_s), m_certificate(hub.hub.certificatePath()), m_served(served) {
        QDir().mkpath(m_folder);
        for (const bench::SenseVoiceHubFile* file : {&served.model, &served.tokens})
            m_files.push_back({hub.origin().resolved(QUrl(file->hubPath())).toString(), m_folder + u'/' + file->name,
                               file->sha256});
    }

    std::optional<BaselineRun> runOnce() {
        // One curl for both, as the manager fetches them one after the
        // other; -L follows the hub's redirect to its content network.
        QStringList fetch {u"-s"_s, u"-f"_s, u"-L"_s, u"--cacert"_s, m_certificate};
        QStringList hash;
        for (const Fetched& file : m_files) {
            fetch << u"-o"_s << file.output << file.url;
            hash << file.output;
        }
        QByteArray sums;
        QElapsedTimer timer;
        timer.start();
        if (!runProcess(u"/usr/bin/curl"_s, fetch))
            return std::nullopt;
        const qint64 fetchedNs = timer.nsecsElapsed();
        if (!runProcess(u"/usr/bin/sha256sum"_s, hash, &sums))
            return std::nullopt;
        const qint64 endNs = timer.nsecsElapsed();
        const QList<QByteArray> lines = sums.trimmed().split('\n');
        bool matched = lines.size() == static_cast<qsizetype>(m_files.size()) &&
                       bench::holdsSenseVoiceFiles(m_folder, m_served);
        for (size_t index = 0; matched && index < m_files.size(); ++index)
            matched = QString::fromLatin1(lines[static_cast<qsizetype>(index)].left(64)) == m_files[index].sha256;
        if (!matched) {
            std::fprintf(stderr, "model_install_bench: curl and sha256sum did not give the model back\n");
            return std::nullopt;
        }
        return BaselineRun {seconds(endNs), seconds(fetchedNs), seconds(endNs - fetchedNs)};
    }

    bool remove() {
        for (const Fetched& file : m_files) {
            if (const int error = removeFileTree(LinuxFileOps::shared(), file.output); error != 0 && error != ENOENT) {
                std::fprintf(stderr, "model_install_bench: the baseline's output could not be removed (errno %d)\n",
                             error);
                return false;
            }
        }
        return true;
    }

private:
    struct Fetched {
        QString url;
        QString output;
        QString sha256;
    };

    QString m_folder;
    QString m_certificate;
    const bench::SenseVoiceHubFiles& m_served;
    std::vector<Fetched> m_files;
};

void printPipeline(const char* label, const PipelineRun& run) {
    std::printf("%s pipeline %.2f s (model download %.2f, sha-256 %.2f, tokens and place %.2f)\n", label, run.total,
                run.download, run.hash, run.place);
}

void printBaseline(const char* label, const BaselineRun& run) {
    std::printf("%s curl+sha256sum %.2f s (curl %.2f, sha256sum %.2f)\n", label, run.total, run.curl,
                run.sha256sum);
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
    LoopbackModelHub hub;
    const std::optional<bench::SenseVoiceHubFiles> served =
        bench::serveSenseVoiceFiles(hub, root.path(), kModelBytes, kTokenCount, "model_install_bench");
    if (!served)
        return 1;
    std::printf("model.int8.onnx: %lld pseudo-random bytes, sha-256 %s; tokens.txt: %lld bytes\n",
                static_cast<long long>(served->model.bytes), qPrintable(served->model.sha256),
                static_cast<long long>(served->tokens.bytes));

    Pipeline pipeline(root.path(), hub, *served);
    Baseline baseline(root.path(), hub, *served);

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

    std::vector<double> pipelineTotals, downloads, hashes, places;
    std::vector<double> baselineTotals, curls, sums;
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
        places.push_back(ours->place);
        baselineTotals.push_back(theirs->total);
        curls.push_back(theirs->curl);
        sums.push_back(theirs->sha256sum);
    }

    const double ourMedian = bench::median(pipelineTotals);
    const double theirMedian = bench::median(baselineTotals);
    std::printf("medians of %d rounds: pipeline model download %.2f s, sha-256 %.2f s, tokens and place %.2f s; "
                "curl %.2f s, sha256sum %.2f s\n",
                rounds, bench::median(downloads), bench::median(hashes), bench::median(places),
                bench::median(curls), bench::median(sums));
    std::printf("model_install_bench: pipeline median %.2f s, curl+sha256sum median %.2f s\n", ourMedian, theirMedian);
    const bool met =
        bench::reportGoal({"model install / curl and sha256sum, medians", kGoalRatio, "x"}, ourMedian / theirMedian);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
