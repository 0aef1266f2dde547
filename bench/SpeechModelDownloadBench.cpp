// A 400 MB model download from a loopback HTTPS server through the program's
// speech model manager, once with the settings page open (offscreen,
// software renderer, 1000x700) and scrolled to its speech model section,
// and once with no page at all, in turns in the same run. With the page
// open every frame that draws a step of the install is timed from its
// synchronisation to its swap (goal: median, 99th percentile and worst
// under 16 ms); the download itself, from the request to the first
// check of the file, should take at most 1.1 times as long with the page
// open as without. The model is SenseVoice Small, whose archive the manager
// fetches, checks and unpacks as any other; its card shows the progress.
// Reported, never asserted; exits non-zero only when a run failed.
//
//   speech_model_download_bench [rounds]     (default 5)
#include "BenchSmoke.h"
#include "FrameTimings.h"
#include "ThemedPageView.h"

#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/ModelManager.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/settings/SettingsContentViewModel.h"
#include "ui/settings/SettingsPageFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const qint64 kPayloadBytes = bench::sized<qint64>(400'000'000, 1'000'000);
const int kDefaultRounds = bench::rounds(5);
constexpr double kFrameGoalMs = 16;
constexpr double kGoalRatio = 1.1;
constexpr int kFrameWaitMs = 1000;
const QString kServerPath = u"/SenseVoiceSmallMLX-fp16.zip"_s;
const QString kPayloadName = u"model.safetensors"_s;
// A hang guard only.
constexpr std::chrono::minutes kRunTimeout {10};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// xorshift64: incompressible bytes, so TLS and the disk carry every one.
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

bool holdsPayload(const QString& folder) {
    const QFileInfo payload(folder + u'/' + kPayloadName);
    return payload.isFile() && !payload.isSymLink() && payload.size() == kPayloadBytes;
}

// The program's manager over a store of its own, downloading from `server`.
class Downloads {
public:
    Downloads(const QString& root, const LoopbackHttpServer& server, qint64 archiveBytes, const QString& digest)
        : m_store(LinuxFileOps::shared(), m_settings, {root + u"/share"_s, root + u"/home"_s}),
          m_temporaryFolders(root + u"/private-tmp"_s), m_capacity(m_volume, LinuxFileOps::shared()) {
        QDir().mkpath(root + u"/home"_s);
        m_engines.senseVoiceRoot = m_store.speechModelsPath();
        m_engines.senseVoiceInstalledAt = [](const QString& folder) { return holdsPayload(folder); };
        ModelServerCatalogue catalogue = ModelServerCatalogue::published(server.url());
        catalogue.senseVoice.byteCount = archiveBytes;
        catalogue.senseVoice.sha256 = digest;
        ResumableTransferOptions transfer;
        transfer.extraCertificateAuthorities = server.certificateAuthorities();
        manager = std::make_unique<ModelManager>(ModelManager::Services {
            m_store, m_settings, m_temporaryFolders, m_engines, m_meetings, m_os, m_capacity, m_qwen3,
            SystemClock::shared(), QtTimerSource::shared(), std::move(catalogue), std::move(transfer)});
    }

    struct Run {
        // From the request to the first check of the file, and to the end.
        double downloadSeconds = 0;
        double totalSeconds = 0;
    };

    // One install from nothing, then its removal; none when either failed.
    std::optional<Run> installOnce() {
        using Kind = ModelInstallationState::Kind;
        qint64 downloadedNs = -1;
        QElapsedTimer timer;
        const QMetaObject::Connection watch =
            QObject::connect(manager.get(), &ModelManager::senseVoiceStateChanged, manager.get(), [&] {
                if (downloadedNs < 0 && manager->senseVoiceState().kind == Kind::verifying)
                    downloadedNs = timer.nsecsElapsed();
            });
        std::exception_ptr failure;
        timer.start();
        try {
            runTask(manager->downloadSenseVoiceModel(), kRunTimeout);
        } catch (...) {
            failure = std::current_exception();
        }
        const qint64 endNs = timer.nsecsElapsed();
        QObject::disconnect(watch);
        if (failure || manager->senseVoiceState().kind != Kind::installed || downloadedNs < 0) {
            std::fprintf(stderr, "speech_model_download_bench: the install did not end installed\n");
            return std::nullopt;
        }
        manager->deleteSenseVoice();
        const std::optional<ResumableModelDownloadArtifact> artifact = manager->senseVoiceArtifact();
        if (manager->senseVoiceState().kind != Kind::notInstalled || !artifact ||
            QFileInfo::exists(artifact->transactionFolder())) {
            std::fprintf(stderr, "speech_model_download_bench: the model or its transfer outlived the delete\n");
            return std::nullopt;
        }
        return Run {static_cast<double>(downloadedNs) / 1e9, static_cast<double>(endNs) / 1e9};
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

// The settings page over `manager`, shown and scrolled to its speech model
// section, while it lives.
class OpenPage {
public:
    explicit OpenPage(ModelManager& manager) {
        m_fixture.speechModelsOverride = &manager;
        m_page = std::make_unique<SettingsContentViewModel>(m_fixture.services(), m_recycleBin, false);
    }

    // False, with the reason printed, when the page or its section did not show.
    bool show() {
        if (!m_themed.load(u"qrc:/Murmurscribe/Ui/settings/SettingsContentView.qml"_s, m_page.get()))
            return false;
        clock = std::make_unique<bench::FrameClock>(m_themed.view);
        m_themed.view.show();
        if (!clock->waitForFrame(5000)) {
            std::fprintf(stderr, "speech_model_download_bench: the page drew no frame\n");
            return false;
        }
        QQuickItem* scroll = bench::findItem(m_themed.view.contentItem(), u"settingsScroll"_s);
        QQuickItem* section = bench::findItem(m_themed.view.contentItem(), u"modelSection"_s);
        if (!scroll || !section) {
            std::fprintf(stderr, "speech_model_download_bench: the page has no speech model section\n");
            return false;
        }
        const double top = section->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        const double end = scroll->property("contentHeight").toDouble() - scroll->height();
        clock->measure([&] { scroll->setProperty("contentY", std::max(0.0, std::min(top, end))); }, kFrameWaitMs);
        return true;
    }

    // Every frame that draws a change of the model's state from now on,
    // timed from its synchronisation to its swap: the GUI thread's whole
    // work for it, which the basic render loop does in one stretch. Frames
    // with nothing new (the glow's breathing while the archive is checked
    // keeps asking for them) are counted only.
    void timeFramesOf(ModelManager& manager) {
        QObject::connect(&manager, &ModelManager::senseVoiceStateChanged, &m_themed.view, [this] { m_changed = true; });
        QObject::connect(&m_themed.view, &QQuickWindow::beforeSynchronizing, &m_themed.view, [this] {
            m_drawsChange = std::exchange(m_changed, false);
            m_frame.start();
        }, Qt::DirectConnection);
        QObject::connect(&m_themed.view, &QQuickWindow::frameSwapped, &m_themed.view, [this] {
            ++framesDrawn;
            if (m_drawsChange)
                frames.push_back(bench::msSince(m_frame));
            m_drawsChange = false;
        }, Qt::DirectConnection);
    }

    std::unique_ptr<bench::FrameClock> clock;
    std::vector<double> frames;
    std::size_t framesDrawn = 0;

private:
    SettingsPageFixture m_fixture;
    FakeRecycleBinActions m_recycleBinActions{*m_fixture.state};
    RecycleBinViewModel m_recycleBin{*m_fixture.state, m_recycleBinActions, m_fixture.harness.clock,
                                     m_fixture.dialogs};
    std::unique_ptr<SettingsContentViewModel> m_page;
    bench::ThemedPageView m_themed;
    QElapsedTimer m_frame;
    bool m_changed = false;
    bool m_drawsChange = false;
};

bool runProcess(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    return process.waitForStarted(10'000) && process.waitForFinished(-1) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    // At most a display's 60 frames a second: without the pause the offscreen
    // loop draws the fill's animation tens of thousands of times a second and
    // takes a core from the download it shows.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "16");
    QGuiApplication app(argc, argv);
    int rounds = kDefaultRounds;
    if (argc > 1) {
        bool ok = false;
        rounds = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || rounds < 1) {
            std::fprintf(stderr, "usage: speech_model_download_bench [rounds]\n");
            return 2;
        }
    }

    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString source = root.filePath(u"source"_s);
    const QString folder = source + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    const QString archive = root.filePath(u"SenseVoiceSmallMLX-fp16.zip"_s);
    if (!QDir().mkpath(folder) ||
        !writePseudoRandomFile(folder + u'/' + kPayloadName, kPayloadBytes, 0x9e3779b97f4a7c15) ||
        !runProcess(u"/usr/bin/zip"_s, {u"-q"_s, u"-r"_s, u"-0"_s, archive, ModelStore::kSenseVoiceFolderName.toString()},
                    source)) {
        std::fprintf(stderr, "speech_model_download_bench: the archive could not be made\n");
        return 1;
    }
    removeFileTree(LinuxFileOps::shared(), source);
    const qint64 archiveBytes = QFileInfo(archive).size();
    QString digest;
    try {
        digest = fileSHA256Hex(LinuxFileOps::shared(), archive);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "speech_model_download_bench: the archive could not be hashed: %s\n", error.what());
        return 1;
    }
    LoopbackHttpServer server {LoopbackHttpServer::Scheme::https};
    server.serveResource(kServerPath, {.file = archive, .etag = "\"bench\""});
    Downloads downloads(root.path(), server, archiveBytes, digest);
    std::printf("archive: %lld bytes (zip -0 of %lld pseudo-random bytes)\n", static_cast<long long>(archiveBytes),
                static_cast<long long>(kPayloadBytes));

    std::vector<double> closedDownloads, openDownloads, closedTotals, openTotals, frames;
    for (int round = 1; round <= rounds; ++round) {
        ::sync();
        const std::optional<Downloads::Run> closed = downloads.installOnce();
        if (!closed)
            return 1;
        ::sync();
        std::optional<Downloads::Run> open;
        {
            OpenPage page(*downloads.manager);
            if (!page.show())
                return 1;
            page.timeFramesOf(*downloads.manager);
            open = downloads.installOnce();
            frames.insert(frames.end(), page.frames.begin(), page.frames.end());
            if (!open)
                return 1;
            std::printf("round %d: page closed %.2f s (download %.2f s), page open %.2f s (download %.2f s), "
                        "%zu of %zu frames drew a step\n",
                        round, closed->totalSeconds, closed->downloadSeconds, open->totalSeconds,
                        open->downloadSeconds, page.frames.size(), page.framesDrawn);
        }
        closedDownloads.push_back(closed->downloadSeconds);
        openDownloads.push_back(open->downloadSeconds);
        closedTotals.push_back(closed->totalSeconds);
        openTotals.push_back(open->totalSeconds);
    }

    std::printf("speech model download of %lld bytes, %d rounds, %s:\n", static_cast<long long>(archiveBytes),
                rounds, bench::loadNow().c_str());
    bench::report("page open, frames drawing a step", frames);
    const bool framesMet = bench::framesUnder(frames, kFrameGoalMs) && bench::percentile(frames, 1.0) < kFrameGoalMs;
    std::printf("  frames: goal under %.0f ms (median, 99th percentile, worst): %s\n", kFrameGoalMs,
                framesMet ? "met" : "MISSED");
    const double ratio = median(openDownloads) / median(closedDownloads);
    std::printf("  download medians: page closed %.2f s, page open %.2f s, ratio %.3f (goal <= %.2f: %s)\n",
                median(closedDownloads), median(openDownloads), ratio, kGoalRatio,
                ratio <= kGoalRatio ? "met" : "MISSED");
    std::printf("  whole install medians: page closed %.2f s, page open %.2f s, ratio %.3f\n", median(closedTotals),
                median(openTotals), median(openTotals) / median(closedTotals));
    return frames.empty() ? 1 : 0;
}
