/*
 * Keeps a published copy of the accessibility grant in step with the live answer, and ties the key
 * monitor to it. A check asks at once and queues publish, which signals a change and stops the
 * monitor when the grant goes. Activation checks now and twice more with a delay, while the repair
 * waits, checks again, prompts and then polls; both can start the monitor. Typing runs as a
 * coroutine that goes on only while its target application is in front.
 */
#include "voicetyping/AccessibilityManager.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "platform/apps/RunningApplications.h"
#include "platform/keyboard/KeyEventPoster.h"
#include "platform/permissions/AccessibilityTrust.h"
#include "platform/settings/SettingsStore.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/HoldToRecordSettings.h"

#include <QGuiApplication>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The identifier of the earlier edition, under which its grants were kept.
const QString kFallbackBundleIdentifier = u"com.corvalune.Quietledger"_s;

// Both delays count from the activation, not from each other: refreshPermission checks at 0, 1 and
// 2 seconds.
constexpr std::chrono::milliseconds kRecheckAfterActivation = 1000ms;
constexpr std::chrono::milliseconds kLateRecheckAfterActivation = 2000ms;
constexpr std::chrono::milliseconds kRepairSettleDelay = 2500ms;
constexpr std::chrono::milliseconds kPostRepairPollInterval = 2000ms;
// 90 polls of 2 s: three minutes for the user to grant access.
constexpr int kPostRepairPolls = 90;
// Applied after every character, so 200 characters take at least 600 ms.
constexpr std::chrono::milliseconds kPauseBetweenCharacters = 3ms;

const QString kRepairLinePrefix = u"AccessibilityManager: stale-grant repair "_s;

} // namespace

QString bundleBuildLabel(const ApplicationBundleInfo& bundle) {
    // When neither version is known the label is "unknown(unknown)", so such builds share one key
    // and the repair runs once for all of them.
    return bundle.shortVersion.value_or(u"unknown"_s) + u'(' + bundle.buildVersion.value_or(u"unknown"_s) + u')';
}

void resetPrivacyPermission(const QString& service, const ApplicationBundleInfo& bundle) {
    const QString identifier = bundle.identifier.value_or(kFallbackBundleIdentifier);
    logLine(u"TCCReset: tccutil reset "_s + service + u' ' + identifier + u" not applicable"_s);
}

void requestAccessibilityPermission(AccessibilityTrust& trust) {
    // The argument true asks with the prompt; checkAccessibilityPermission passes false to look
    // quietly.
    trust.isProcessTrusted(true);
    logLine(u"AccessibilityManager: Accessibility settings link cannot open on this system"_s);
}

AccessibilityManager::AccessibilityManager(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_delayedSteps(m_services.timers, this) {
    // The published flag is still false when the constructor returns; the result arrives with the
    // event loop.
    checkAccessibilityPermission();
    // The cast gives null when there is no GUI application, and then nothing follows the
    // activation.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                appDidBecomeActive();
        });
    }
}

AccessibilityManager::~AccessibilityManager() = default;

void AccessibilityManager::setKeyMonitor(FnKeyMonitor* monitor) {
    m_keyMonitor = monitor;
}

bool AccessibilityManager::checkAccessibilityPermission() {
    const bool granted = m_services.trust.isProcessTrusted(false);
    // Queued, so the flag lags behind the returned value; code that must decide now uses the
    // return value. With this as the context, the call is dropped if the manager is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, granted] { publish(granted); }, Qt::QueuedConnection);
    return granted;
}

void AccessibilityManager::publish(bool granted) {
    const bool was = m_hasAccessibilityPermission;
    m_hasAccessibilityPermission = granted;
    if (was != granted)
        Q_EMIT hasAccessibilityPermissionChanged();
    // Only the change from granted to not granted stops the monitor. Starting it is left to
    // refreshPermission and pollAfterRepair, which also look at the setting.
    if (was && !granted) {
        logLine(u"AccessibilityManager: Permission revoked, stopping FnKeyMonitor");
        if (m_keyMonitor)
            m_keyMonitor->stop();
    }
}

void AccessibilityManager::appDidBecomeActive() {
    refreshPermission();
}

void AccessibilityManager::refreshPermission() {
    // Remembered before the first check, whose queued publish may set the flag within the second.
    // If access was just granted, the flag is already true when the delayed step runs, and only
    // this copy, still false, shows that the grant is new.
    const bool remembered = m_hasAccessibilityPermission;
    checkAccessibilityPermission();
    m_delayedSteps.after(kRecheckAfterActivation, [this, remembered] {
        const bool granted = checkAccessibilityPermission();
        if (remembered || !granted)
            return;
        logLine(u"AccessibilityManager: ✅ Permission newly granted");
        // Several activations in quick succession each leave a delayed step, so a monitor that is
        // already running is not started again.
        if (fnKeyDictationEnabled() && !keyMonitorRunning()) {
            logLine(u"AccessibilityManager: Starting FnKeyMonitor");
            startKeyMonitor();
        }
    });
    // A late change, a withdrawal among them, is still published.
    m_delayedSteps.after(kLateRecheckAfterActivation, [this] { checkAccessibilityPermission(); });
}

void AccessibilityManager::repairStaleGrantIfNeeded() {
    const QString label = bundleBuildLabel(m_services.bundle);
    const auto& storedKey = HoldToRecordSettings::accessibilityAutoRepairBuild;
    // Stays empty when no build was ever stored, which differs from every label, so the first
    // repair can run. With "2.1(40)" stored, that build is skipped and "2.1(41)" is not.
    std::optional<QString> stored;
    if (m_services.settings.contains(storedKey.name))
        stored = storedKey.read(m_services.settings);
    const bool fnEnabled = fnKeyDictationEnabled();
    if (checkAccessibilityPermission())
        return;
    if (!fnEnabled) {
        logLine(kRepairLinePrefix + u"skipped reason=fn_disabled build="_s + label);
        return;
    }
    if (stored == label) {
        logLine(kRepairLinePrefix + u"skipped reason=already_ran_for_build build="_s + label);
        return;
    }
    // The setting and the grant are both looked at again after the delay, since either may have
    // changed meanwhile.
    m_delayedSteps.after(kRepairSettleDelay, [this, label, stored] {
        if (!fnKeyDictationEnabled()) {
            logLine(kRepairLinePrefix + u"skipped reason=fn_disabled_after_settle"_s);
            return;
        }
        if (checkAccessibilityPermission()) {
            logLine(kRepairLinePrefix + u"skipped reason=granted_after_settle"_s);
            return;
        }
        // Stored before anything else, so that a repair that goes wrong is
        // still not run again for this build.
        HoldToRecordSettings::accessibilityAutoRepairBuild.write(m_services.settings, label);
        logLine(kRepairLinePrefix + u"running build="_s + label + u" previous="_s + stored.value_or(u"none"_s));
        resetPrivacyPermission(u"Accessibility"_s, m_services.bundle);
        m_services.trust.isProcessTrusted(true);
        startPostRepairPolling();
    });
}

void AccessibilityManager::startPostRepairPolling() {
    m_remainingPolls = kPostRepairPolls;
    // Replacing the timer drops an earlier one, so a second call starts the count again at 90
    // instead of polling twice.
    m_postRepairPollTimer = m_services.timers.repeating(kPostRepairPollInterval, this, [this] { pollAfterRepair(); });
}

void AccessibilityManager::pollAfterRepair() {
    // Counted before the check, so the 90th poll brings the count to 0, still checks, and then
    // ends the polling.
    --m_remainingPolls;
    if (checkAccessibilityPermission()) {
        logLine(u"AccessibilityManager: ✅ Permission granted after repair");
        if (fnKeyDictationEnabled() && !keyMonitorRunning())
            startKeyMonitor();
        m_postRepairPollTimer.reset();
        return;
    }
    if (m_remainingPolls <= 0)
        m_postRepairPollTimer.reset();
}

// A result of false does not mean that nothing was typed: the target may leave the front or a post
// may fail halfway. Text and callback are taken by value because the coroutine outlives the
// caller's expression.
QCoro::Task<bool> AccessibilityManager::typeText(QString text, qint32 targetProcessID,
                                                 std::function<void()> onFirstKeystroke) {
    if (!checkAccessibilityPermission())
        co_return false;
    if (!isTargetFrontmost(targetProcessID))
        co_return false;
    if (!m_services.poster.canPost())
        co_return false;
    // The manager may be destroyed during a pause, so the loop tests this pointer before it
    // touches a member again.
    const QPointer<AccessibilityManager> self(this);
    TimerSource& timers = m_services.timers;
    bool first = true;
    // Goes by grapheme cluster, so a letter with a combining accent is posted as one character and
    // not split.
    for (const QStringView character : graphemeClusters(text)) {
        if (!self || !isTargetFrontmost(targetProcessID))
            co_return false;
        if (!m_services.poster.postCharacter(character.toString()))
            co_return false;
        // The callback runs once, after the first successful post. An empty text never calls it
        // and still gives true.
        if (first) {
            first = false;
            if (onFirstKeystroke)
                onFirstKeystroke();
        }
        co_await sleepOnTimer(timers, kPauseBetweenCharacters);
    }
    co_return true;
}

bool AccessibilityManager::isTargetFrontmost(qint32 targetProcessID) const {
    const std::optional<RunningApplication> frontmost = m_services.applications.frontmostApplication();
    // With no application in front the answer is false, which stops the typing.
    return frontmost && frontmost->processID == targetProcessID;
}

bool AccessibilityManager::fnKeyDictationEnabled() const {
    return HoldToRecordSettings::fnKeyDictationEnabled.read(m_services.settings);
}

bool AccessibilityManager::keyMonitorRunning() const {
    return m_keyMonitor && m_keyMonitor->isEnabled();
}

void AccessibilityManager::startKeyMonitor() {
    if (m_keyMonitor)
        m_keyMonitor->start();
}
