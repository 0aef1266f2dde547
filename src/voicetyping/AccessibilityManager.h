#pragma once

#include "voicetyping/AccessibilityService.h"
#include "voicetyping/DelayedSteps.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class FnKeyMonitor;
class KeyEventPoster;
class RunningApplications;
class SettingsStore;
class TimerSource;

// What the program knows of its own package: its identifier and versions,
// each absent when the build does not know it.
struct ApplicationBundleInfo {
    std::optional<QString> identifier;
    // The version the user sees ("2.1") and the build number ("40").
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
    bool operator==(const ApplicationBundleInfo&) const = default;
};

// "2.1(40)": the version and, in parentheses, the build; "unknown" for
// either when absent. Keys what runs once per build.
QString bundleBuildLabel(const ApplicationBundleInfo& bundle);

// Resets the privacy grant of one service ("Accessibility", "ScreenCapture")
// for this application. Linux keeps no such database, so it only logs that
// the reset does not apply.
void resetPrivacyPermission(const QString& service, const ApplicationBundleInfo& bundle);

// Asks for the Accessibility grant with the system prompt and opens the
// settings page of the grant. Neither exists here: both are logged as not
// applicable, and the views show the instruction text instead.
void requestAccessibilityPermission(AccessibilityTrust& trust);

// The one owner of the Accessibility grant: publishes it, re-checks it on
// every activation, starts and stops the key monitor as it comes and goes,
// repairs a stale grant once per build, and types text into the application
// in front. GUI thread.
class AccessibilityManager final : public QObject, public AccessibilityService {
    Q_OBJECT
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY hasAccessibilityPermissionChanged)

public:
    struct Services {
        AccessibilityTrust& trust;
        KeyEventPoster& poster;
        RunningApplications& applications;
        SettingsStore& settings;
        TimerSource& timers;
        ApplicationBundleInfo bundle;
    };

    // Checks the grant once; follows the application's activation when a
    // GUI application exists.
    explicit AccessibilityManager(Services services, QObject* parent = nullptr);
    ~AccessibilityManager() override;

    // The monitor the grant starts and stops; it refers to this manager, so
    // it is handed over after both exist.
    void setKeyMonitor(FnKeyMonitor* monitor);

    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    void refreshPermission();
    // The live answer, at once; the published flag follows one hop later.
    bool checkAccessibilityPermission() override;
    // Once at launch, after the key monitor was started, while hold-to-record
    // dictation is on.
    void repairStaleGrantIfNeeded();
    void startPostRepairPolling();
    bool isPostRepairPolling() const { return m_postRepairPollTimer != nullptr; }
    QCoro::Task<bool> typeText(QString text, qint32 targetProcessID,
                               std::function<void()> onFirstKeystroke) override;

    // The application became active.
    void appDidBecomeActive();

Q_SIGNALS:
    void hasAccessibilityPermissionChanged();

private:
    void publish(bool granted);
    bool keyMonitorRunning() const;
    void startKeyMonitor();
    bool isTargetFrontmost(qint32 targetProcessID) const;
    bool fnKeyDictationEnabled() const;
    void runRepairAfterSettle();
    void pollAfterRepair();

    Services m_services;
    bool m_hasAccessibilityPermission = false;
    std::unique_ptr<TimerSource::Timer> m_postRepairPollTimer;
    int m_remainingPolls = 0;
    QPointer<FnKeyMonitor> m_keyMonitor;
    DelayedSteps m_delayedSteps;
};
