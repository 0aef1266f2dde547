/*
 * Wires an updater and its view model to a fake transport and desktop, and plays both the driver
 * and the delegate that the updater calls back. Callbacks that carry a reply or an acknowledgement
 * answer at once, inside the call, so no check is left waiting for a user. Checks the user starts
 * are counted, which lets a test prove that a click led to none.
 */
#pragma once

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeDesktopOpener.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeUpdateTransport.h"
#include "platform/update/UpdateUserDriver.h"
#include "platform/update/Updater.h"
#include "ui/update/UpdaterViewModel.h"

#include <QUrl>

// An updater that never reaches a network: without a feed it stays
// unstarted, so it cannot check; with one, `start()` lets it check and a
// check's request waits on the fake transport. The driver shows nothing.
class SettingsUpdaterRig final : public UpdateUserDriver, public UpdaterDelegate {
public:
    // One fake clock is handed over as both clock and timers, so a test steers both through the
    // same object. The updater receives the rig itself twice, as driver and as delegate, while the
    // rig is still being built.
    SettingsUpdaterRig(SettingsStore& settings, FakeClock& clock, QString updateFolder, bool hasFeed = false)
        : m_hasFeed(hasFeed),
          updater(UpdaterEnvironment{.transport = transport,
                                     .desktop = desktop,
                                     .settings = settings,
                                     .clock = clock,
                                     .timers = clock,
                                     .currentVersion = QStringLiteral("1.0.0"),
                                     .publicKey = QByteArray(32, '\1'),
                                     .updateFolder = std::move(updateFolder),
                                     .terminateApplication = [] {}},
                  *this, *this),
          viewModel(updater) {}

    bool hasFeed() const override { return m_hasFeed; }
    QUrl feedURLForUpdater(const Updater&) override { return QUrl(QStringLiteral("https://updates.invalid/appcast.xml")); }

    void showUserInitiatedUpdateCheck() override { ++userChecksShown; }
    void showUpdateFound(const AppcastItem&, UserUpdateStage, Reply reply) override { reply(UpdateReply::dismiss); }
    void showUpdateNotFound(Acknowledgement acknowledgement) override { acknowledgement(); }
    void showUpdaterError(const Error&, Acknowledgement acknowledgement) override { acknowledgement(); }
    void showDownloadInitiated() override {}
    void showDownloadDidReceiveExpectedContentLength(quint64) override {}
    void showDownloadDidReceiveData(quint64) override {}
    void showDownloadDidStartExtractingUpdate() override {}
    void showReadyToInstallAndRelaunch(Reply reply) override { reply(UpdateReply::dismiss); }
    void showInstallingUpdate() override {}
    void dismissUpdateInstallation() override {}

    int userChecksShown = 0;

private:
    // Stands ahead of updater so that it is already set if the updater asks hasFeed() during its
    // own construction.
    bool m_hasFeed;

public:
    // Members are built in this order and destroyed in reverse: the updater is handed transport
    // and desktop, and viewModel is handed the updater, so each must follow what it uses.
    FakeUpdateTransport transport;
    FakeDesktopOpener desktop;
    Updater updater;
    UpdaterViewModel viewModel;
};
