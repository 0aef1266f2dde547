/*
 * Walks the welcome through its steps, building a fresh page view model on entry and handing it a
 * callback that leads back to advance(). A move tells the old page to leave, parks it, builds the
 * next page, signals the change and only then schedules the old one for deletion. finish() is the
 * single way to end and works once; after it, moves are ignored.
 */
#include "ui/onboarding/OnboardingViewModel.h"

#include "platform/settings/SettingsStore.h"
#include "state/VirevidStateSettings.h"
#include "ui/onboarding/OnboardingFnKeyPageViewModel.h"
#include "ui/onboarding/OnboardingMicrophonePageViewModel.h"
#include "ui/onboarding/OnboardingTexts.h"

using namespace OnboardingTexts;

std::optional<OnboardingStep> onboardingStepFromRaw(int raw) {
    switch (raw) {
    case 0: return OnboardingStep::microphone;
    case 1: return OnboardingStep::fnKey;
    case 2: return OnboardingStep::done;
    default: return std::nullopt;
    }
}

OnboardingViewModel::OnboardingViewModel(Services services, bool isReviewMode, std::function<void()> onFinished,
                                         QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_isReviewMode(isReviewMode),
      m_onFinished(std::move(onFinished)) {
    makePage();
    if (m_services.observeActivation) {
        m_services.observeActivation(this, [this] {
            // Null on the other steps, and a parked page is not refreshed either, since it has
            // been released from this pointer.
            if (m_microphonePage)
                m_microphonePage->refreshAuthorization();
        });
    }
}

OnboardingViewModel::~OnboardingViewModel() {
    // Parked pages have no owner and may still await their deferred deletion. If that has already
    // run, the guarded pointer is null and the delete does nothing.
    delete m_leftMicrophonePage.data();
    delete m_leftFnKeyPage.data();
}

OnboardingMicrophonePageViewModel* OnboardingViewModel::microphonePage() const {
    // The current page wins; the parked one is only a fallback until its deletion clears the
    // guarded pointer.
    return m_microphonePage ? m_microphonePage.get() : m_leftMicrophonePage.data();
}

OnboardingFnKeyPageViewModel* OnboardingViewModel::fnKeyPage() const {
    return m_fnKeyPage ? m_fnKeyPage.get() : m_leftFnKeyPage.data();
}

QString OnboardingViewModel::stepLabel() const {
    return kStep.text().arg(step() + 1).arg(kOnboardingStepCount);
}

QString OnboardingViewModel::doneTitle() { return kDoneTitle.text(); }
QString OnboardingViewModel::doneSubtitle() { return kDoneSubtitle.text(); }
QString OnboardingViewModel::startTitle() { return kStart.text(); }
QString OnboardingViewModel::backTitle() { return kBack.text(); }
QString OnboardingViewModel::closeTitle() { return kClose.text(); }

void OnboardingViewModel::advance() {
    if (m_isFinished)
        return;
    switch (m_step) {
    case OnboardingStep::microphone: moveTo(OnboardingStep::fnKey); break;
    case OnboardingStep::fnKey: moveTo(OnboardingStep::done); break;
    case OnboardingStep::done: break;
    }
}

void OnboardingViewModel::goBack() {
    if (m_isFinished || m_step != OnboardingStep::fnKey)
        return;
    moveTo(OnboardingStep::microphone);
}

void OnboardingViewModel::finish() {
    if (m_isFinished)
        return;
    // Set before anything is called or signalled, so a handler that calls finish() or advance()
    // again returns at once.
    m_isFinished = true;
    leaveCurrentPage();
    Q_EMIT isFinishedChanged();
    // The step itself is unchanged, but showsBack depends on m_isFinished and is announced by this
    // signal.
    Q_EMIT stepChanged();
    if (!m_isReviewMode) {
        if (m_services.completeMeetingOnboarding)
            m_services.completeMeetingOnboarding();
        VirevidStateSettings::hasCompletedOnboarding.write(m_services.settings, true);
    }
    // Runs last, when the completion is already stored.
    if (m_onFinished)
        m_onFinished();
}

void OnboardingViewModel::moveTo(OnboardingStep step) {
    // Has to precede the releases below, because it reaches the pages through the owning pointers
    // they empty.
    leaveCurrentPage();
    // Released rather than destroyed: the move may come from this page's own onContinue, so its
    // primaryAction() or skip() can still be on the call stack.
    if (m_microphonePage)
        m_leftMicrophonePage = m_microphonePage.release();
    if (m_fnKeyPage)
        m_leftFnKeyPage = m_fnKeyPage.release();
    m_step = step;
    // The new page exists before the signal, so views that read the properties in response get it
    // at once.
    makePage();
    Q_EMIT stepChanged();
    // The views of the pages left go a turn later; asked after them, the
    // pages go after them.
    if (m_leftMicrophonePage && m_leftMicrophonePage != m_microphonePage.get())
        m_leftMicrophonePage->deleteLater();
    if (m_leftFnKeyPage && m_leftFnKeyPage != m_fnKeyPage.get())
        m_leftFnKeyPage->deleteLater();
}

void OnboardingViewModel::leaveCurrentPage() {
    if (m_microphonePage)
        m_microphonePage->leave();
    if (m_fnKeyPage)
        m_fnKeyPage->leave();
}

void OnboardingViewModel::makePage() {
    const auto onContinue = [this] { advance(); };
    switch (m_step) {
    case OnboardingStep::microphone:
        // Initialized by position, so the values must keep the declaration order of the page's
        // Services struct.
        m_microphonePage = std::make_unique<OnboardingMicrophonePageViewModel>(OnboardingMicrophonePageViewModel::Services{
            m_services.microphonePermission, m_services.levels, m_services.timers, onContinue});
        break;
    case OnboardingStep::fnKey:
        m_fnKeyPage = std::make_unique<OnboardingFnKeyPageViewModel>(OnboardingFnKeyPageViewModel::Services{
            .settings = m_services.settings,
            .timers = m_services.timers,
            .accessibility = m_services.accessibility,
            .monitor = m_services.keyMonitor,
            .trust = m_services.trust,
            .bundle = m_services.bundle,
            .isReviewMode = m_isReviewMode,
            .installFnKeyHandlers = m_services.installFnKeyHandlers,
            .fnKeyDictationSettingChanged = m_services.fnKeyDictationSettingChanged,
            .onContinue = onContinue,
        });
        break;
    // The last step has no page; its texts come from the static getters.
    case OnboardingStep::done: break;
    }
}
