#include "app/update/GentleUpdaterDriver.h"

#include "app/quit/QuitController.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "platform/dialogs/DialogService.h"
#include "platform/update/Appcast.h"
#include "platform/update/Updater.h"

#include <QMetaObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kGentleUpdaterDriverTag = u"GentleUpdater";

constexpr LocalizedText kConfirmTitle{"GentleUpdater", "update_confirm_title", "Install update confirmation title",
                                      "Install Murmurscribe %1?"};
constexpr LocalizedText kConfirmMessage{"GentleUpdater", "update_confirm_message",
                                        "Install update confirmation message",
                                        "Murmurscribe quits and opens the update in your software installer."};
constexpr LocalizedText kConfirmInstall{"GentleUpdater", "update_confirm_install", "Install and restart button",
                                        "Install and Restart"};
constexpr LocalizedText kLater{"GentleUpdater", "update_later", "Later button", "Later"};
constexpr LocalizedText kAvailableTitle{"GentleUpdater", "update_available_title", "Update available alert title",
                                        "A New Version of Murmurscribe Is Available"};
constexpr LocalizedText kAvailableMessage{"GentleUpdater", "update_available_message",
                                          "Update available alert message",
                                          "Murmurscribe %1 is available. Do you want to download it now?"};
constexpr LocalizedText kDownload{"GentleUpdater", "update_download", "Download button", "Download"};
constexpr LocalizedText kNoneTitle{"GentleUpdater", "update_none_title", "Up to date alert title",
                                   "You're Up to Date"};
constexpr LocalizedText kNoneMessage{"GentleUpdater", "update_none_message", "Up to date alert message",
                                     "Murmurscribe %1 is the newest version available."};
constexpr LocalizedText kErrorTitle{"GentleUpdater", "update_error_title", "Update check failed alert title",
                                    "Update Check Failed"};
constexpr LocalizedText kOK{"GentleUpdater", "OK", "OK button"};

constexpr int kFirstButton = 0;

// The demonstration's invented update and its timing.
const QString kDemoVersion = u"1.6.2"_s;
constexpr std::chrono::seconds kDemoAvailableDelay{2};
constexpr std::chrono::milliseconds kDemoStepInterval{100};
constexpr int kDemoSteps = 50;
constexpr std::chrono::milliseconds kDemoFollowUpDelay{1500};

AlertSpec alert(QString title, QString message, QStringList buttons) {
    AlertSpec spec;
    spec.title = std::move(title);
    spec.message = std::move(message);
    spec.buttons = std::move(buttons);
    spec.activateApplication = false;
    return spec;
}

} // namespace

GentleUpdaterDriver::GentleUpdaterDriver(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {}

GentleUpdaterDriver::~GentleUpdaterDriver() = default;

void GentleUpdaterDriver::publishBadgePhase(const UpdateBadgeModel::Phase& phase) {
    QPointer<UpdateBadgeModel> badge(&m_deps.badge);
    QMetaObject::invokeMethod(
        this,
        [badge, phase] {
            if (badge)
                badge->setPhase(phase);
        },
        Qt::QueuedConnection);
}

void GentleUpdaterDriver::publishLater(std::chrono::milliseconds delay, const UpdateBadgeModel::Phase& phase) {
    m_delayedPublish = m_deps.timers.singleShot(delay, this, [this, phase] { publishBadgePhase(phase); });
}

void GentleUpdaterDriver::clearFlags() {
    m_installConfirmed = false;
    m_isInstallingUpdate = false;
    m_badgeIntent = false;
    m_menuIntent = false;
}

void GentleUpdaterDriver::checkOnUpdater() {
    if (updater)
        updater->checkForUpdates();
}

// --- Demonstration -----------------------------------------------------------

void GentleUpdaterDriver::activateDemoIfRequested() {
    if (!m_deps.arguments.contains(kDemoArgument.toString()))
        return;
    m_demoMode = true;
    logLine(kGentleUpdaterDriverTag, u"DEMO mode active — badge states are fake, nothing will be installed");
    publishLater(kDemoAvailableDelay, UpdateBadgeModel::Phase::available(kDemoVersion));
}

void GentleUpdaterDriver::startDemoDownload() {
    publishBadgePhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
    m_demoSteps = 0;
    // Steps are counted, not summed, so the 50th step ends the run whatever
    // the rounding of 50 × 0.02.
    m_demoTimer = m_deps.timers.repeating(kDemoStepInterval, this, [this] {
        ++m_demoSteps;
        if (m_demoSteps >= kDemoSteps) {
            m_demoTimer.reset();
            publishBadgePhase(UpdateBadgeModel::Phase::downloading(1.0));
            publishLater(kDemoFollowUpDelay, UpdateBadgeModel::Phase::ready(kDemoVersion));
            return;
        }
        publishBadgePhase(UpdateBadgeModel::Phase::downloading(m_demoSteps / double(kDemoSteps)));
    });
}

// --- Badge actions -----------------------------------------------------------

void GentleUpdaterDriver::startUpdateFromBadge() {
    if (m_demoMode) {
        startDemoDownload();
        return;
    }
    m_badgeIntent = true;
    m_installConfirmed = false;
    m_isInstallingUpdate = false;
    publishBadgePhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
    checkOnUpdater();
}

void GentleUpdaterDriver::confirmInstall(const QString& version) {
    const AlertSpec confirm = alert(kConfirmTitle.text().arg(version), kConfirmMessage.text(),
                                    {kConfirmInstall.text(), kLater.text()});
    QPointer<GentleUpdaterDriver> self(this);
    m_deps.dialogs.showAlert(confirm, [self](int button) {
        if (!self || button != kFirstButton)
            return;
        if (self->m_demoMode) {
            self->publishBadgePhase(UpdateBadgeModel::Phase::idle());
            self->publishLater(kDemoFollowUpDelay, UpdateBadgeModel::Phase::available(kDemoVersion));
            return;
        }
        self->m_installConfirmed = true;
        self->m_isInstallingUpdate = false;
        self->m_badgeIntent = true;
        self->publishBadgePhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
        self->checkOnUpdater();
    });
}

bool GentleUpdaterDriver::isInstallRefusedWhileRecording() {
    const QuitWhileRecordingDecision decision = m_deps.evaluateQuitDecision();
    if (decision == QuitWhileRecordingDecision::allow)
        return false;
    logLine(kGentleUpdaterDriverTag, u"Install/relaunch refused — recording in progress (%1)"_s.arg(rawText(decision)));
    m_installConfirmed = false;
    m_deps.presentQuitAlert(false);
    return true;
}

// --- The updater's callbacks ---------------------------------------------------

void GentleUpdaterDriver::showUserInitiatedUpdateCheck() {
    m_menuIntent = !m_badgeIntent;
}

void GentleUpdaterDriver::showUpdateFound(const AppcastItem& item, UserUpdateStage stage, Reply reply) {
    m_foundVersion = item.displayVersion;
    const bool staged = stage == UserUpdateStage::installing;

    if (m_badgeIntent) {
        if (!staged) {
            reply(UpdateReply::install);
        } else if (m_installConfirmed && !isInstallRefusedWhileRecording()) {
            m_isInstallingUpdate = true;
            reply(UpdateReply::install);
        } else {
            publishBadgePhase(UpdateBadgeModel::Phase::ready(m_foundVersion));
            m_badgeIntent = false;
            m_menuIntent = false;
            reply(UpdateReply::dismiss);
        }
        return;
    }

    if (m_menuIntent) {
        const AlertSpec available = alert(kAvailableTitle.text(), kAvailableMessage.text().arg(m_foundVersion),
                                          {kDownload.text(), kLater.text()});
        QPointer<GentleUpdaterDriver> self(this);
        m_deps.dialogs.showAlert(available, [self, staged, reply = std::move(reply)](int button) {
            if (!self) {
                reply(UpdateReply::dismiss);
                return;
            }
            if (button != kFirstButton) {
                self->publishBadgePhase(UpdateBadgeModel::Phase::available(self->m_foundVersion));
                reply(UpdateReply::dismiss);
            } else if (staged) {
                self->publishBadgePhase(UpdateBadgeModel::Phase::ready(self->m_foundVersion));
                self->m_badgeIntent = false;
                self->m_menuIntent = false;
                reply(UpdateReply::dismiss);
            } else {
                self->m_badgeIntent = true;
                self->publishBadgePhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
                reply(UpdateReply::install);
            }
        });
        return;
    }

    // A background check: no window, only the badge.
    publishBadgePhase(staged ? UpdateBadgeModel::Phase::ready(m_foundVersion)
                             : UpdateBadgeModel::Phase::available(m_foundVersion));
    reply(UpdateReply::dismiss);
}

void GentleUpdaterDriver::showUpdateNotFound(Acknowledgement acknowledgement) {
    QPointer<GentleUpdaterDriver> self(this);
    auto finish = [self, acknowledgement = std::move(acknowledgement)] {
        if (self) {
            if (!self->m_demoMode)
                self->publishBadgePhase(UpdateBadgeModel::Phase::idle());
            self->clearFlags();
        }
        acknowledgement();
    };
    if (!m_menuIntent) {
        finish();
        return;
    }
    const AlertSpec upToDate = alert(kNoneTitle.text(), kNoneMessage.text().arg(m_deps.shortVersion), {kOK.text()});
    m_deps.dialogs.showAlert(upToDate, [finish = std::move(finish)](int) { finish(); });
}

void GentleUpdaterDriver::showUpdaterError(const Error& error, Acknowledgement acknowledgement) {
    logLine(kGentleUpdaterDriverTag, u"Updater error: "_s + error.userText());
    QPointer<GentleUpdaterDriver> self(this);
    auto finish = [self, acknowledgement = std::move(acknowledgement)] {
        if (self) {
            if (!self->m_demoMode)
                self->publishBadgePhase(self->m_foundVersion.isEmpty()
                                            ? UpdateBadgeModel::Phase::idle()
                                            : UpdateBadgeModel::Phase::available(self->m_foundVersion));
            self->clearFlags();
        }
        acknowledgement();
    };
    if (!m_menuIntent) {
        finish();
        return;
    }
    const AlertSpec failed = alert(kErrorTitle.text(), error.userText(), {kOK.text()});
    m_deps.dialogs.showAlert(failed, [finish = std::move(finish)](int) { finish(); });
}

void GentleUpdaterDriver::showDownloadInitiated() {
    m_expectedLength = 0;
    m_receivedLength = 0;
    publishBadgePhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
}

void GentleUpdaterDriver::showDownloadDidReceiveExpectedContentLength(quint64 length) {
    m_expectedLength = length;
    m_receivedLength = 0;
}

void GentleUpdaterDriver::showDownloadDidReceiveData(quint64 length) {
    m_receivedLength += length;
    if (m_expectedLength == 0) {
        publishBadgePhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
        return;
    }
    publishBadgePhase(UpdateBadgeModel::Phase::downloading(
        std::min(double(m_receivedLength) / double(m_expectedLength), 1.0)));
}

void GentleUpdaterDriver::showDownloadDidStartExtractingUpdate() {
    publishBadgePhase(UpdateBadgeModel::Phase::downloading(1.0));
}

void GentleUpdaterDriver::showReadyToInstallAndRelaunch(Reply reply) {
    if (m_installConfirmed && !isInstallRefusedWhileRecording()) {
        m_isInstallingUpdate = true;
        reply(UpdateReply::install);
        return;
    }
    publishBadgePhase(UpdateBadgeModel::Phase::ready(m_foundVersion));
    m_badgeIntent = false;
    m_menuIntent = false;
    reply(UpdateReply::dismiss);
}

void GentleUpdaterDriver::showInstallingUpdate() {
    m_isInstallingUpdate = true;
}

void GentleUpdaterDriver::dismissUpdateInstallation() {
    clearFlags();
}
