// The application object's updater: its driver over the update badge, the
// updater over the update server, and their place in the shell and the state.

#include "app/VirevidCppDemoApp.h"

#include "app/AppInfo.h"
#include "app/ApplicationServices.h"
#include "app/BuildConstants.h"
#include "app/quit/QuitController.h"
#include "app/update/GentleUpdaterDriver.h"
#include "app/update/SparkleDelegate.h"
#include "core/Error.h"
#include "core/Log.h"
#include "platform/testhost/TestHost.h"
#include "platform/update/Updater.h"
#include "state/VirevidState.h"
#include "ui/shell/ShellViewModel.h"
#include "ui/update/UpdateBadgeModel.h"
#include "ui/update/UpdaterViewModel.h"

#include <QCoreApplication>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

// The order matters: the driver needs the badge, the updater needs the driver, and the driver then
// gets a pointer back to the updater. The services, delegate, shell and state must already exist,
// since they are used directly here.
void VirevidCppDemoApp::createUpdater() {
    // An existing badge is kept, so anything already holding it stays connected to the same model.
    if (!m_updateBadge)
        m_updateBadge = std::make_unique<UpdateBadgeModel>();
    GentleUpdaterDriver::Dependencies driver{
        .badge = *m_updateBadge,
        .dialogs = *m_services.dialogs,
        .timers = *m_services.timers,
        .evaluateQuitDecision = [this] { return m_quit->evaluateQuitDecision(); },
        .presentQuitAlert = [this](bool stalled) { m_quit->presentQuitAlert(stalled); },
        .arguments = QCoreApplication::arguments(),
        .shortVersion = AppInfo::shortVersion(),
    };
    m_updateDriver = std::make_unique<GentleUpdaterDriver>(std::move(driver));

    // With this option a malformed character fails the whole decoding, and the updater then
    // receives an empty key instead of a partly decoded one.
    const auto publicKey = QByteArray::fromBase64Encoding(QByteArray(BuildConstants::kUpdatePublicKeyBase64),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    UpdaterEnvironment environment{
        .transport = *m_services.updateTransport,
        .desktop = *m_services.desktop,
        .settings = *m_services.settings,
        .clock = *m_services.clock,
        .timers = *m_services.timers,
        .currentVersion = AppInfo::shortVersion(),
        .publicKey = publicKey ? publicKey.decoded : QByteArray(),
        .updateFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/updates"_s,
        // With the install flag set, the quit path ends the process without a decision.
        .terminateApplication = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
    };
    m_sparkleUpdater = std::make_shared<Updater>(std::move(environment), *m_updateDriver, *m_sparkleDelegate);

    if (m_hostedByTestRunner) {
        logSkippedUnderTestHost(u"Sparkle updater start");
    } else {
        // A failed start is logged and goes no further, so the view model, shell and state below
        // are still wired to the updater object.
        try {
            m_sparkleUpdater->start();
        } catch (const Error& error) {
            logLine(u"Sparkle", u"Failed to start updater: "_s + error.userText());
        }
    }
    // The driver was made first and could not take the updater then. This pointer does not own it.
    m_updateDriver->updater = m_sparkleUpdater.get();
    if (!m_hostedByTestRunner)
        m_updateDriver->activateDemoIfRequested();
    m_updaterViewModel = std::make_unique<UpdaterViewModel>(*m_sparkleUpdater);

    // The signal reports later changes only, so the starting value is copied by hand.
    m_shell->setCanCheckForUpdates(m_sparkleUpdater->canCheckForUpdates());
    // The shell is the connection's context, so the connection ends with it and the lambda cannot
    // reach a destroyed shell.
    connect(m_sparkleUpdater.get(), &Updater::canCheckForUpdatesChanged, m_shell.get(),
            [this] { m_shell->setCanCheckForUpdates(m_sparkleUpdater->canCheckForUpdates()); });
    m_state->sparkleUpdater = m_sparkleUpdater;
    // Answers false when there is no driver.
    m_state->isInstallingUpdate = [this] { return m_updateDriver && m_updateDriver->isInstallingUpdate(); };
}
