#pragma once

#include "core/Clock.h"
#include "platform/update/UpdateUserDriver.h"
#include "ui/update/UpdateBadgeModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DialogService;
class Updater;
enum class QuitWhileRecordingDecision;

// The updater's user interface: a background check never shows a dialog and
// only moves the sidebar's badge; alerts appear only for a check the user
// started from the menu; an install is refused while a recording or meeting
// blocks quitting. GUI thread only.
class GentleUpdaterDriver final : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    static constexpr QStringView kDemoArgument = u"-UpdateBadgeDemo";

    struct Dependencies {
        UpdateBadgeModel& badge;
        DialogService& dialogs;
        TimerSource& timers;
        std::function<QuitWhileRecordingDecision()> evaluateQuitDecision;
        std::function<void(bool stalled)> presentQuitAlert;
        // The process's arguments, for the demonstration mode.
        QStringList arguments;
        // The running version as the user knows it.
        QString shortVersion;
    };

    explicit GentleUpdaterDriver(Dependencies dependencies, QObject* parent = nullptr);
    ~GentleUpdaterDriver() override;

    // The updater this driver serves; held weakly.
    QPointer<Updater> updater;

    bool isInstallingUpdate() const { return m_isInstallingUpdate; }
    bool isDemoMode() const { return m_demoMode; }

    // Once, after the updater exists: with "-UpdateBadgeDemo" the badge shows
    // invented states and nothing is ever installed.
    void activateDemoIfRequested();
    // The badge was clicked while an update is available.
    void startUpdateFromBadge();
    // The badge was clicked while an update is ready: asks, then installs.
    void confirmInstall(const QString& version);
    // Takes the quit decision; on anything but allow shows the quit alert.
    bool isInstallRefusedWhileRecording();
    // Every badge change goes through here, after the current call returns.
    void publishBadgePhase(const UpdateBadgeModel::Phase& phase);

    void showUserInitiatedUpdateCheck() override;
    void showUpdateFound(const AppcastItem& item, UserUpdateStage stage, Reply reply) override;
    void showUpdateNotFound(Acknowledgement acknowledgement) override;
    void showUpdaterError(const Error& error, Acknowledgement acknowledgement) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(quint64 length) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate() override;
    void dismissUpdateInstallation() override;

private:
    void clearFlags();
    void startDemoDownload();
    void checkOnUpdater();
    void publishLater(std::chrono::milliseconds delay, const UpdateBadgeModel::Phase& phase);

    Dependencies m_deps;
    bool m_badgeIntent = false;
    bool m_menuIntent = false;
    bool m_installConfirmed = false;
    bool m_isInstallingUpdate = false;
    quint64 m_expectedLength = 0;
    quint64 m_receivedLength = 0;
    QString m_foundVersion;
    bool m_demoMode = false;
    int m_demoSteps = 0;
    std::unique_ptr<TimerSource::Timer> m_demoTimer;
    // Delayed publishes of the demonstration; each new one replaces the last.
    std::unique_ptr<TimerSource::Timer> m_delayedPublish;
};
