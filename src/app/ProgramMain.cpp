#include "app/ProgramMain.h"

#include "app/AppInfo.h"
#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "meeting/RestartToFinishMarker.h"
#include "meeting/ScreenRecordingProbe.h"
#include "platform/instance/DBusSingleInstance.h"
#include "platform/screencapture/LinuxScreenCaptureAccess.h"
#include "platform/settings/QSettingsStore.h"
#include "platform/signals/TerminationSignals.h"
#include "platform/testhost/TestHost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// Positional arguments are files to open; everything that starts with a dash
// belongs to Qt or to us.
QStringList filesFromArguments(const QStringList& arguments) {
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(u'-'))
            continue;
        const QUrl url(argument);
        if (url.isLocalFile())
            files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
        else
            files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

} // namespace

int programMain(int argc, char** argv) {
    // First of all: from here on a termination signal waits in the pipe for
    // the quit decision instead of ending the process unordered. A test host
    // keeps the default actions, as it keeps its own termination.
    if (!isHostedByTestRunner())
        TerminationSignals::installProcessHandlers();
    const double processStart = SystemClock::shared().monotonicSeconds();
    {
        const LinuxScreenCaptureAccess access;
        runScreenRecordingProbeIfRequested(argc, argv, access);
    }

    QCoreApplication::setApplicationName(AppInfo::applicationName());
    QGuiApplication::setDesktopFileName(AppInfo::desktopFileName());
    LogSink::routeQtMessages();

    auto settings = std::make_unique<QSettingsStore>();
    RestartToFinishMarker::consume(*settings, SystemClock::shared().nowSeconds());

    QApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const bool hostedByTestRunner = isHostedByTestRunner();

    const QStringList files = filesFromArguments(QCoreApplication::arguments());
    std::unique_ptr<DBusSingleInstance> instance;
    if (hostedByTestRunner) {
        logSkippedUnderTestHost(u"single-instance claim");
    } else {
        instance = std::make_unique<DBusSingleInstance>(QDBusConnection::sessionBus(), AppInfo::dbusServiceName(),
                                                        AppInfo::dbusObjectPath());
        if (!instance->claim()) {
            const bool delivered = instance->forwardToPrimary(files);
            logLine(u"AppRuntime", u"another instance is running; handed over files=%1 delivered=%2"_s
                                       .arg(files.size())
                                       .arg(delivered ? u"true"_s : u"false"_s));
            settings->sync();
            LogSink::flush();
            return delivered ? 0 : 1;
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
        urls.append(QUrl::fromLocalFile(file));
    app.openFiles(urls);

    return QApplication::exec();
}
