#include "app/ProgramMain.h"

#include "app/AppInfo.h"
#include "app/ApplicationCrashReporting.h"
#include "app/CommandLine.h"
#include "app/SceneGraphChoice.h"
#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "audio/playback/QtAudioPlayer.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "meeting/RestartToFinishMarker.h"
#include "meeting/ScreenRecordingProbe.h"
#include "platform/dialogs/QtDialogService.h"
#include "platform/instance/CombinedSingleInstance.h"
#include "platform/instance/DBusSingleInstance.h"
#include "platform/instance/InstanceLock.h"
#include "platform/instance/LocalSocketSingleInstance.h"
#include "platform/instance/OpenedFileURIs.h"
#include "platform/instance/XdgApplicationEntry.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"
#include "platform/settings/QSettingsStore.h"
#include "platform/signals/TerminationSignals.h"
#include "platform/testhost/TestHost.h"
#include "ui/qml/design/QuickButtonAccessiblePress.h"
#include "ui/qml/design/QuickListAccessible.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <climits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIdlePoolThreadLifetimeMs = 1500;

constexpr LocalizedText kUnreachableTitle{"ProgramMain", "instance_unreachable_title",
                                          "Alert title when Murmurscribe is already running but does not respond",
                                          "Murmurscribe Is Already Running"};
constexpr LocalizedText kUnreachableMessage{
    "ProgramMain", "instance_unreachable_message",
    "Alert message when a second start cannot reach the Murmurscribe that is already running",
    "Murmurscribe is already running but did not respond, so it could not open what you asked for. Wait a "
    "moment and try again, or quit Murmurscribe and start it again."};
constexpr LocalizedText kUnreachableButton{"ProgramMain", "OK", "OK button"};

// The working folder's own bytes; empty when it cannot be read.
QByteArray currentFolderBytes() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (!::getcwd(buffer.data(), buffer.size()))
        return {};
    return QByteArray(buffer.data());
}

// The command line's files to open, given as paths or file URLs, as
// absolute file URIs that keep every byte of their names. What names no
// local file is left out.
QStringList fileURIsOf(const QList<QByteArray>& arguments) {
    QStringList uris;
    const QByteArray workingFolder = currentFolderBytes();
    for (const QByteArray& argument : arguments) {
        std::optional<QString> uri;
        if (argument.startsWith("file:")) {
            uri = normalizedLocalFileURI(QString::fromLocal8Bit(argument));
        } else if (!argument.isEmpty()) {
            const QByteArray absolute = argument.startsWith('/') ? argument : workingFolder + '/' + argument;
            uri = normalizedLocalFileURI(fileURIFromPathBytes(absolute));
        }
        if (uri)
            uris.append(*uri);
    }
    return uris;
}

// The lock decides; the session bus is only one more way to reach the
// primary. A test host uses no bus at all: the developer's own instance may
// own the name there, while everything the lock and the socket use follows
// the test's private home.
std::unique_ptr<SingleInstance> makeSingleInstance(InstanceLock& lock, bool hostedByTestRunner) {
    auto local = std::make_unique<LocalSocketSingleInstance>(lock, LinuxFileOps::shared(), AppInfo::runtimeFolder());
    std::unique_ptr<SingleInstance> bus;
    if (!hostedByTestRunner)
        bus = std::make_unique<DBusSingleInstance>(QDBusConnection::sessionBus(), AppInfo::dbusServiceName(),
                                                   AppInfo::dbusObjectPath());
    return std::make_unique<CombinedSingleInstance>(std::move(local), std::move(bus));
}

// A later launch: hands its files (or a bare activation) to the primary and
// ends; when nobody answers, says so once in the log and, where there is a
// display, to the user, and ends with status 1. It never opens the library.
int handOverToPrimary(SingleInstance& instance, const QStringList& files, const std::optional<QString>& action) {
    // A launcher action goes alone: its entry passes no files.
    const bool delivered = action ? instance.forwardActionToPrimary(*action) : instance.forwardToPrimary(files);
    QString line = action ? u"another instance is running; handed over action=%1 delivered=%2"_s.arg(
                                *action, delivered ? u"true"_s : u"false"_s)
                          : u"another instance is running; handed over files=%1 delivered=%2"_s.arg(files.size()).arg(
                                delivered ? u"true"_s : u"false"_s);
    if (!delivered)
        line += u' ' + instance.forwardFailure();
    logLine(u"AppRuntime", line);
    LogSink::flush();
    if (delivered)
        return 0;
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen"_s || platform == u"minimal"_s)
        return 1;
    // A session that ends meanwhile ends this process too.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [] { QCoreApplication::exit(1); });
    termination.install();
    QtDialogService dialogs;
    AlertSpec alert;
    alert.title = kUnreachableTitle.text();
    alert.message = kUnreachableMessage.text();
    alert.buttons = {kUnreachableButton.text()};
    alert.style = AlertSpec::Style::warning;
    dialogs.showAlert(alert, [](int) { QCoreApplication::exit(1); });
    QApplication::exec();
    return 1;
}

} // namespace

int programMain(int argc, char** argv) {
    // The probe child's standard output is its one answer line: its parent
    // reads it whole, so every log line of the child, from the first on,
    // goes to standard error.
    const bool isScreenRecordingProbe = isScreenRecordingProbeRequested(argc, argv);
    if (isScreenRecordingProbe)
        LogSink::writeToStandardError();
    // First of all, so that whatever follows and crashes leaves a report.
    ApplicationCrashReporting::installCrashHandler();
    // Before anything reads a setting, takes the lock or opens the display:
    // asking for the help, the version or a mistyped option touches nothing.
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    if (const std::optional<int> status = answerCommandLine(commandLine))
        return *status;
    const QStringList files = fileURIsOf(commandLine.fileBytes);

    // Before any thread exists: the environment is read by every thread.
    QtAudioPlayerFactory::pinMediaBackend();
    // The pool's idle threads end after 1.5 s rather than Qt's 30: the start
    // and the software renderer's first image scaling fill it with a thread
    // per core, which would otherwise sit idle for half a minute. Starting a
    // thread again costs tens of microseconds. Under twice the application
    // watcher's 1 s poll, since the pool hands a job to the thread that has
    // waited longest: with 2 s two threads took the polls in turns and both
    // stayed.
    QThreadPool::globalInstance()->setExpiryTimeout(kIdlePoolThreadLifetimeMs);
    // As early as can be: from here on a termination signal waits in the pipe for
    // the quit decision instead of ending the process unordered. A test host
    // keeps the default actions, as it keeps its own termination.
    if (!isHostedByTestRunner())
        TerminationSignals::installProcessHandlers();
    const double processStart = SystemClock::shared().monotonicSeconds();
    if (isScreenRecordingProbe) {
        // The answer is the child's one line of output: what the sound
        // server's client logs meanwhile goes to the null device.
        int answer = ::dup(STDOUT_FILENO);
        const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (answer < 0 || nothing < 0 || ::dup2(nothing, STDOUT_FILENO) < 0)
            answer = STDOUT_FILENO;
        // The parent gives the child 2 s; a server that has not answered
        // within 1 s counts as not there.
        const PulseAudioDevices devices;
        const SoundServerScreenCaptureAccess access(devices);
        access.waitForSoundServer(std::chrono::seconds(1));
        runScreenRecordingProbeIfRequested(argc, argv, access, answer);
    }

    QCoreApplication::setApplicationName(AppInfo::applicationName());
    QGuiApplication::setDesktopFileName(AppInfo::desktopFileName());
    LogSink::routeQtMessages();
    const bool hostedByTestRunner = isHostedByTestRunner();

    // Before the settings or the library are read: a process that does not
    // hold the lock never loads either, whatever the session bus says. Held
    // for the whole run; the ordered exit leaves its release to the kernel.
    InstanceLock lock(LinuxFileOps::shared(), AppInfo::stateFolder());
    if (lock.acquire() == InstanceLock::State::heldElsewhere) {
        QApplication application(argc, argv);
        const std::unique_ptr<SingleInstance> instance = makeSingleInstance(lock, hostedByTestRunner);
        return handOverToPrimary(*instance, files, commandLine.desktopAction);
    }

    auto settings = std::make_unique<QSettingsStore>();
    RestartToFinishMarker::consume(*settings, SystemClock::shared().nowSeconds());

    QApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Before the first window: the scene graph is chosen once per process.
    applySceneGraphChoice();
    // And before a screen reader can ask for the first button or list.
    installQuickButtonAccessiblePress();
    installQuickListAccessible();

    const std::unique_ptr<SingleInstance> instance = makeSingleInstance(lock, hostedByTestRunner);
    if (hostedByTestRunner)
        logSkippedUnderTestHost(u"single-instance claim on the session bus");
    // Refused only without a usable lock, when the session bus names another primary.
    if (!instance->claim()) {
        settings->sync();
        return handOverToPrimary(*instance, files, commandLine.desktopAction);
    }

    // The font database reads the system's font configuration (fontconfig's
    // files and cache) when the first text is laid out: on the GUI thread,
    // in the middle of the main window's creation, about a fifth of that
    // thread's work before the first frame. A pool thread reads it while the
    // services and the window's imports are made; the database is
    // thread-safe, and the GUI thread waits on its lock if it comes first.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    // Only the primary keeps the entry, so two launches never race on it; a
    // test host leaves the developer's applications folder alone.
    if (hostedByTestRunner) {
        logSkippedUnderTestHost(u"desktop entry");
    } else {
        try {
            XdgApplicationEntry(AppInfo::desktopFileName(), QCoreApplication::applicationFilePath()).keepCurrent();
        } catch (const std::exception& error) {
            logLine(u"AppRuntime", u"cannot keep the desktop entry: "_s + QString::fromUtf8(error.what()));
        }
    }

    auto services = ApplicationServices::createForLinux(std::move(settings), QCoreApplication::applicationFilePath());
    VirevidCppDemoApp app(*services, instance.get(), hostedByTestRunner, processStart);
    app.applicationWillFinishLaunching();
    app.applicationDidFinishLaunching();

    // Files given on a cold start wait in the state object until start-up
    // has completed.
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl(file, QUrl::StrictMode));
    app.openFiles(urls);
    // So does a launcher action.
    if (commandLine.desktopAction)
        app.runLauncherAction(*commandLine.desktopAction);

    return QApplication::exec();
}
