#include "app/ApplicationCrashReporting.h"

#include "app/AppInfo.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/BuildConstants.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/CrashReportReader.h"
#include "diagnosticsreport/CrashReporter.h"
#include "diagnosticsreport/QtNetworkCrashUploadTransport.h"
#include "platform/crash/CrashHandler.h"
#include "platform/process/ProcessInstances.h"
#include "platform/testhost/TestHost.h"
#include "ui/shell/AppToastQueue.h"

#include <QDir>

#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {

QString crashLoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// The reporter and the transport it sends through, kept together for the
// process.
struct CrashReporting {
    QtNetworkCrashUploadTransport transport;
    std::unique_ptr<CrashReporter> reporter;
};

} // namespace

void ApplicationCrashReporting::installCrashHandler() {
    const std::optional<QString> folder = CrashReportReader::diagnosticReportsFolder(AppInfo::stateFolder());
    const std::optional<QString> executable = ProcessInstances::ownExecutableFileName();
    if (folder && executable)
        CrashHandler::install({*folder, *executable, AppInfo::shortVersion()});
}

std::function<void()> ApplicationCrashReporting::makeCrashReportCheck(ApplicationServices& services) {
    auto reporting = std::make_shared<CrashReporting>();
    ApplicationServices* owner = &services;
    const ProgramVersion version = AppInfo::programVersion();
    reporting->reporter = std::make_unique<CrashReporter>(
        CrashReporter::Services{*services.settings, *services.clock, LinuxFileOps::shared(), *services.dialogs,
                                reporting->transport,
                                [owner](const QString& text, double seconds) {
                                    AppToastQueue* toasts =
                                        owner->meetingCoordination ? owner->meetingCoordination->toasts() : nullptr;
                                    if (toasts)
                                        toasts->showToast(text, seconds);
                                }},
        CrashReporter::Config{CrashReportReader::diagnosticReportsFolder(AppInfo::stateFolder()),
                              ProcessInstances::ownExecutableFileName().value_or(QString()), version,
                              QString::fromUtf8(BuildConstants::kCrashReportHost), QDir::homePath(),
                              crashLoginName(), isHostedByTestRunner()});
    return [reporting] { reporting->reporter->checkAtLaunch(); };
}
