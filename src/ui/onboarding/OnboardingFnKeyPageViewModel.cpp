/*
 * Drives the hold-to-talk step by turning the accessibility grant and the key monitor's state into
 * the texts and flags the view reads. The grant itself is never stored: each getter asks the
 * accessibility manager, so one stateChanged refreshes all texts together. Pressing the primary
 * button without the grant starts a repeating check, and either a successful check or the
 * permission signal ends it. The first sighting of the grant writes the setting, installs the
 * handlers and starts the monitor. After leave(), neither polling nor that switch-on can start
 * again.
 */
#include "ui/onboarding/OnboardingFnKeyPageViewModel.h"

#include "ui/onboarding/OnboardingTexts.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/HoldToRecordSettings.h"
#include "voicetyping/ModifierTriggerKey.h"

using namespace Qt::Literals::StringLiterals;
using namespace OnboardingTexts;

OnboardingFnKeyPageViewModel::OnboardingFnKeyPageViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(&m_services.accessibility, &AccessibilityManager::hasAccessibilityPermissionChanged, this, [this] {
        if (m_services.accessibility.hasAccessibilityPermission())
            enableFnKeyDictation();
        // Needed on a lost grant too: the pressed state is masked by the grant, so a key still
        // held has to read as released.
        updateKeyPressed();
        Q_EMIT stateChanged();
    });
    connect(&m_services.monitor, &FnKeyMonitor::isFnKeyPressedChanged, this,
            &OnboardingFnKeyPageViewModel::updateKeyPressed);
    // The key's name is part of nearly every text here, so a new trigger key has to refresh them
    // all.
    connect(&m_services.monitor, &FnKeyMonitor::triggerKeyChanged, this, &OnboardingFnKeyPageViewModel::stateChanged);
    // The page came on screen: a grant already there switches dictation on now.
    if (m_services.accessibility.checkAccessibilityPermission())
        enableFnKeyDictation();
    updateKeyPressed();
}

OnboardingFnKeyPageViewModel::~OnboardingFnKeyPageViewModel() = default;

bool OnboardingFnKeyPageViewModel::isGranted() const {
    return m_services.accessibility.hasAccessibilityPermission();
}

QString OnboardingFnKeyPageViewModel::keyLabel() const {
    return keyName();
}

QString OnboardingFnKeyPageViewModel::keyName() const {
    return modifierTriggerKeyName(m_services.monitor.triggerKey());
}

QString OnboardingFnKeyPageViewModel::keycapName() const {
    return kFnKeycap.text().arg(keyName());
}

QString OnboardingFnKeyPageViewModel::title() const {
    return (isGranted() ? kFnGrantedTitle : kFnTitle).text().arg(keyName());
}

QString OnboardingFnKeyPageViewModel::subtitle() const {
    return (isGranted() ? kFnGrantedSubtitle : kFnSubtitle).text().arg(keyName());
}

QString OnboardingFnKeyPageViewModel::primaryTitle() const {
    return (isGranted() ? kContinue : kFnAllow).text();
}

QString OnboardingFnKeyPageViewModel::linkTitle() const {
    return isGranted() ? QString() : kFnLater.text();
}

QString OnboardingFnKeyPageViewModel::tryPlaceholder() {
    return kFnTryPlaceholder.text();
}

void OnboardingFnKeyPageViewModel::primaryAction() {
    if (isGranted()) {
        if (m_services.onContinue)
            m_services.onContinue();
        return;
    }
    requestAccessibility();
}

void OnboardingFnKeyPageViewModel::skip() {
    // Mirrors linkTitle(), which is empty once granted: a late click on the vanishing link then
    // does nothing.
    if (isGranted() || !m_services.onContinue)
        return;
    m_services.onContinue();
}

void OnboardingFnKeyPageViewModel::leave() {
    // Never reset, as a return to the step builds a new page.
    m_isLeft = true;
    const bool wasPolling = isPolling();
    m_pollTimer.reset();
    if (wasPolling)
        Q_EMIT stateChanged();
}

void OnboardingFnKeyPageViewModel::requestAccessibility() {
    if (m_isLeft)
        return;
    if (!m_services.accessibility.checkAccessibilityPermission())
        resetPrivacyPermission(u"Accessibility"_s, m_services.bundle);
    requestAccessibilityPermission(m_services.trust);
    // Assigning replaces the timer of an earlier press, so repeated presses leave one poll
    // running.
    m_pollTimer = m_services.timers.repeating(kPollInterval, this, [this] { pollOnce(); });
    Q_EMIT stateChanged();
}

void OnboardingFnKeyPageViewModel::pollOnce() {
    // The check publishes the grant a hop later, which switches dictation on.
    if (!m_services.accessibility.checkAccessibilityPermission())
        return;
    m_pollTimer.reset();
    Q_EMIT stateChanged();
}

void OnboardingFnKeyPageViewModel::enableFnKeyDictation() {
    // Read before the reset because isPolling() is derived from the timer pointer; afterwards the
    // change could not be detected.
    const bool wasPolling = isPolling();
    m_pollTimer.reset();
    if (wasPolling)
        Q_EMIT stateChanged();
    // The poll above ends even in review mode, but nothing is written or started there.
    if (m_services.isReviewMode || m_didEnableFn || m_isLeft)
        return;
    // Set before the callbacks run, so a second grant signal arriving meanwhile stops at the check
    // above.
    m_didEnableFn = true;
    // The order matters: the setting is stored before its readers are told, and the handlers are
    // in place before the monitor starts.
    HoldToRecordSettings::fnKeyDictationEnabled.write(m_services.settings, true);
    if (m_services.fnKeyDictationSettingChanged)
        m_services.fnKeyDictationSettingChanged();
    if (m_services.installFnKeyHandlers)
        m_services.installFnKeyHandlers();
    m_services.monitor.start();
}

void OnboardingFnKeyPageViewModel::updateKeyPressed() {
    const bool pressed = isGranted() && m_services.monitor.isFnKeyPressed();
    if (pressed == m_isKeyPressed)
        return;
    m_isKeyPressed = pressed;
    Q_EMIT isKeyPressedChanged();
}
