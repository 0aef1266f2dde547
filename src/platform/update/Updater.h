#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>

class DesktopOpener;
class Error;
class SettingsStore;
class UpdateTransport;
class UpdateUserDriver;
class Updater;
struct AppcastItem;
enum class UpdateReply;

// Answers the feed's address before every check.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // This build knows an update server; without one the updater never
    // starts and asks nothing of the network.
    virtual bool hasFeed() const = 0;
    virtual QUrl feedURLForUpdater(const Updater& updater) = 0;
};

struct UpdaterEnvironment {
    UpdateTransport& transport;
    DesktopOpener& desktop;
    SettingsStore& settings;
    Clock& clock;
    TimerSource& timers;
    // The running version, dotted numbers.
    QString currentVersion;
    // The Ed25519 key that every package must be signed with.
    QByteArray publicKey;
    // Holds the staged package; created private to the user.
    QString updateFolder;
    // Ends the application through the quit path, after the hand-over.
    std::function<void()> terminateApplication;
};

// Our own small update framework: reads the appcast, offers the newest
// version above the running one, downloads it, accepts it only once its
// length, SHA-256 digest and Ed25519 signature check out, and installs it by
// handing the package to the desktop; it never runs anything it downloaded.
// One check (a session) at a time; what the user sees is the driver's.
// GUI thread only.
class Updater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
public:
    static constexpr std::chrono::hours kUpdateCheckInterval{24};
    // The first background check waits this long after the start, so the
    // launch never waits for the network.
    static constexpr std::chrono::seconds kLaunchCheckDelay{30};

    Updater(UpdaterEnvironment environment, UpdateUserDriver& driver, UpdaterDelegate& delegate,
            QObject* parent = nullptr);
    ~Updater() override;

    // Schedules the background checks. Without an update server (the
    // delegate's) it only logs, and the updater stays unstarted: no check,
    // automatic or asked for, is ever made. Throws UpdaterError when this
    // build has no usable key or the update folder cannot be made.
    void start();
    bool isStarted() const { return m_started; }
    // This build names an update server; without one there is nothing to
    // check, so the settings show no update rows at all.
    bool hasUpdateServer() const { return m_delegate.hasFeed(); }

    // A check the user asked for. During a background check's request that
    // check becomes the user's; otherwise nothing happens while a check runs.
    void checkForUpdates();
    bool canCheckForUpdates() const { return m_started && !m_sessionActive; }

    // Off while the settings could not be read in this run, whatever the
    // store answers, until the user sets the switch: the user's own choice
    // is unknown, and the default (on) would send the device identifier.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    void beginSession(bool userInitiated);
    QCoro::Task<void> runSession();
    QCoro::Task<void> checkDownloadAndInstall();
    QCoro::Task<void> downloadAndVerify(const AppcastItem& item, const QString& stagedPath);
    QCoro::Task<void> install(const AppcastItem& item, const QString& stagedPath);
    QCoro::Task<bool> hasVerifiedStagedPackage(const AppcastItem& item, const QString& stagedPath);
    QCoro::Task<UpdateReply> askUpdateFound(const AppcastItem& item, bool staged);
    QCoro::Task<UpdateReply> askReadyToInstall();
    void failSession(const Error& error);
    void endSession();
    void endDismissedSession();
    void scheduleNextCheck();
    QString stagedPackagePath(const AppcastItem& item) const;
    void removeFilesExcept(const QString& keptPath) const;
    void setSessionActive(bool active);

    UpdaterEnvironment m_env;
    UpdateUserDriver& m_driver;
    UpdaterDelegate& m_delegate;
    bool m_started = false;
    bool m_sessionActive = false;
    bool m_sessionUserInitiated = false;
    // The feed request is under way; nothing has been offered yet.
    bool m_sessionFetching = false;
    bool m_automaticChecksHeld = false;
    std::unique_ptr<TimerSource::Timer> m_scheduledCheck;
};
