/*
 * Wires a real updater, driver, delegate and quit controller to each other and to fakes, so a test
 * can drive the whole update flow without a network, a window or a real exit. Nothing is built
 * until a test first asks for the updater, the driver or the quit controller; then they are built
 * together. A test therefore sets up the public fakes and the key first, calls an accessor, moves
 * the fake clock and settles the event loop. What happened can be read back from the recorded
 * badge phases, exits, dialogs and settings.
 */
#pragma once

#include "app/quit/QuitController.h"
#include "app/update/GentleUpdaterDriver.h"
#include "app/update/SparkleDelegate.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "core/InFlightEditFlusher.h"
#include "models/DeviceMemoryUtil.h"
#include "fakes/CallRecorder.h"
#include "fakes/api/FakeLocalApiControl.h"
#include "fakes/audio/FakeSoundCues.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingControl.h"
#include "fakes/models/FakeModelInstallQueries.h"
#include "fakes/platform/FakeDesktopOpener.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/ui/FakeFloatingRecorderControl.h"
#include "platform/update/Updater.h"
#include "support/AppcastFixture.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/UpdateSigningKey.h"
#include "ui/update/UpdateBadgeModel.h"

#include <QDir>
#include <QList>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages. A
// missing progress prints as none, so it can be told from a progress of zero.
inline void PrintTo(const UpdateBadgeModel::Phase& phase, std::ostream* os) {
    *os << "phase(" << static_cast<int>(phase.kind) << ", \"" << phase.version.toStdString() << "\", "
        << (phase.progress ? std::to_string(*phase.progress) : std::string("none")) << ")";
}

// The updater, its driver and the real quit decision over fakes, fetching
// from `transport`. Time for the updater's schedule and the demonstration
// is the fake clock's; everything else runs on the test's event loop.
class UpdateHarness {
public:
    static constexpr char kRunningVersion[] = "1.6.1";

    explicit UpdateHarness(UpdateTransport& transport, QUrl feedHost, QStringList arguments = {})
        : m_transport(transport), m_feedHost(std::move(feedHost)), m_arguments(std::move(arguments)) {
        // Keeps the phases in the order they were announced, so a test can also see phases that
        // lasted only briefly.
        QObject::connect(&badge, &UpdateBadgeModel::phaseChanged, &badge, [this] { phases.append(badge.phase()); });
    }

    Updater& updater() {
        build();
        return *m_updater;
    }
    GentleUpdaterDriver& driver() {
        build();
        return *m_driver;
    }
    QuitController& quit() {
        build();
        return *m_quit;
    }

    QString updateFolder() const { return folder.file(QStringLiteral("updates")); }
    // Hidden and system entries are asked for too, so that dot files and dangling links left
    // behind are counted. A folder that does not exist gives an empty list.
    QStringList filesInUpdateFolder() const {
        return QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Runs the event loop until the updater's session is over and every
    // badge change it queued has arrived.
    bool settle() {
        // Reads m_updater without building it, so an accessor must have been called before. An
        // updater that did not start never meets this condition; tests of that case move the clock
        // themselves instead.
        const bool done = spinUntil([this] { return m_updater->canCheckForUpdates(); });
        QCoreApplication::sendPostedEvents();
        return done;
    }

    // Declaration order matters from here on: deviceMemory is built from settings and clock, and
    // several fakes take the address of recorder, so those must come first.
    TempDir folder;
    UpdateSigningKey key;
    FakeSettingsStore settings;
    FakeClock clock;
    DeviceMemoryUtil deviceMemory{settings, clock, {}};
    FakeModelInstallQueries models;
    FakeDesktopOpener desktop;
    FakeDialogService dialogs;
    UpdateBadgeModel badge;
    QList<UpdateBadgeModel::Phase> phases;
    // Read at the moment the quit controller asks, so a test may change it after the objects are
    // built.
    bool recording = false;
    QStringList exits;
    // The key the updater checks with; the test key's public half when unset.
    std::optional<QByteArray> publicKey;

    CallRecorder recorder;
    FakeMeetingControl meetings{&recorder};
    FakeOsFeatures os;
    FakeFloatingRecorderControl floatingRecorder{&recorder};
    FakeSoundCues sounds{&recorder};
    FakeLocalApiControl api{&recorder};
    // Starts no thread, sees time stand still and does nothing on a forced exit, so it cannot end
    // the test process.
    MainThreadWatchdog watchdog{MainThreadWatchdog::Hooks{
        .createDetachedThread = [](MainThreadWatchdog::ThreadEntry, void*) { return 0; },
        .monotonicSeconds = [] { return 0.0; },
        .forceExit = [] {},
    }};
    InFlightEditFlusher edits;

private:
    // m_updater is assigned last and so marks that everything is built; later calls return at
    // once.
    void build() {
        if (m_updater)
            return;
        // The controller and the driver need each other. The lambdas look up m_driver and m_quit
        // only when called, so the controller can be made while m_driver is still null.
        m_quit = std::make_unique<QuitController>(QuitDependencies{
            .isRecording = [this] { return recording; },
            .flushLibraryForTermination = [] { return true; },
            .meetings = meetings,
            .osFeatures = os,
            .clock = clock,
            .dialogs = dialogs,
            .floatingRecorder = floatingRecorder,
            .soundCues = sounds,
            .localApi = api,
            .settings = settings,
            .deviceMemory = deviceMemory,
            .watchdog = watchdog,
            .editFlusher = edits,
            .isInstallingUpdate = [this] { return m_driver->isInstallingUpdate(); },
            .hostedByTestRunner = true,
            .exitProcess = [this](int status) { exits.append(QStringLiteral("exit(%1)").arg(status)); },
        });
        m_driver = std::make_unique<GentleUpdaterDriver>(GentleUpdaterDriver::Dependencies{
            .badge = badge,
            .dialogs = dialogs,
            .timers = clock,
            .evaluateQuitDecision = [this] { return m_quit->evaluateQuitDecision(); },
            .presentQuitAlert = [this](bool stalled) { m_quit->presentQuitAlert(stalled); },
            .arguments = m_arguments,
            .shortVersion = QString::fromLatin1(kRunningVersion),
        });
        m_delegate = std::make_unique<SparkleDelegate>(settings, models, m_feedHost);
        // An empty key that was set on purpose is passed on as it is; only an unset one falls back
        // to the test key.
        m_updater = std::make_unique<Updater>(
            UpdaterEnvironment{
                .transport = m_transport,
                .desktop = desktop,
                .settings = settings,
                .clock = clock,
                .timers = clock,
                .currentVersion = QString::fromLatin1(kRunningVersion),
                .publicKey = publicKey.value_or(key.publicKey()),
                .updateFolder = updateFolder(),
                .terminateApplication = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
            },
            *m_driver, *m_delegate);
        // The driver was needed to construct the updater, so its pointer back can only be set now.
        // It does not own the updater.
        m_driver->updater = m_updater.get();
    }

    UpdateTransport& m_transport;
    QUrl m_feedHost;
    QStringList m_arguments;
    // Members are destroyed in reverse order, so the updater goes before the driver and delegate
    // it was given by reference.
    std::unique_ptr<QuitController> m_quit;
    std::unique_ptr<GentleUpdaterDriver> m_driver;
    std::unique_ptr<SparkleDelegate> m_delegate;
    std::unique_ptr<Updater> m_updater;
};
