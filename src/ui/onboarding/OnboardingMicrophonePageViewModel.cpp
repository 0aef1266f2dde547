/*
 * Holds the microphone step's three flags, authorized, denied and requesting, from which every
 * text and the button's state are derived. The constructor reads the initial status, and later
 * changes from a request's answer or a refresh pass through setFlags(), which also switches the
 * waveform and signals the view.
 */
#include "ui/onboarding/OnboardingMicrophonePageViewModel.h"

#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "ui/onboarding/OnboardingTexts.h"
#include "ui/onboarding/OnboardingWaveformViewModel.h"

#include <QPointer>

using namespace OnboardingTexts;

OnboardingMicrophonePageViewModel::OnboardingMicrophonePageViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_waveform(std::make_unique<OnboardingWaveformViewModel>(m_services.levels, m_services.timers)) {
    // Assigned directly rather than through setFlags(), since nothing can be connected to the
    // signal during construction.
    m_isAuthorized = m_services.permission.isAuthorized();
    m_isDenied = m_services.permission.isDeniedOrRestricted();
    m_waveform->setLive(m_isAuthorized);
}

OnboardingMicrophonePageViewModel::~OnboardingMicrophonePageViewModel() = default;

QString OnboardingMicrophonePageViewModel::title() const {
    return (m_isAuthorized ? kMicGrantedTitle : kMicTitle).text();
}

QString OnboardingMicrophonePageViewModel::subtitle() const {
    return (m_isAuthorized ? kMicGrantedSubtitle : kMicSubtitle).text();
}

QString OnboardingMicrophonePageViewModel::primaryTitle() const {
    return (m_isAuthorized ? kContinue : kMicAllow).text();
}

QString OnboardingMicrophonePageViewModel::linkTitle() const {
    return m_isAuthorized ? QString() : kMicSkip.text();
}

QString OnboardingMicrophonePageViewModel::hintText() const {
    return m_isDenied && !m_isAuthorized ? kMicDenied.text() : QString();
}

void OnboardingMicrophonePageViewModel::primaryAction() {
    if (m_isAuthorized) {
        if (m_services.onContinue)
            m_services.onContinue();
        return;
    }
    if (m_isRequesting)
        return;
    // A denied status is read again instead of requested; if it has become authorized, the next
    // press continues.
    if (m_isDenied) {
        refreshAuthorization();
        return;
    }
    // Set before the call, so an answer delivered synchronously is not overwritten by a late
    // "requesting".
    setFlags(m_isAuthorized, m_isDenied, true);
    // The answer may arrive after this page is deleted; the guarded pointer then reads null and
    // the answer is dropped.
    QPointer<OnboardingMicrophonePageViewModel> self(this);
    m_services.permission.requestAccess([self](bool granted) {
        if (self)
            self->applyRequestResult(granted);
    });
}

void OnboardingMicrophonePageViewModel::skip() {
    if (m_isAuthorized || !m_services.onContinue)
        return;
    m_services.onContinue();
}

void OnboardingMicrophonePageViewModel::applyRequestResult(bool granted) {
    setFlags(granted, !granted, false);
}

void OnboardingMicrophonePageViewModel::refreshAuthorization() {
    const bool authorized = m_services.permission.isAuthorized();
    // Starts from the old value, so a status that is neither authorized nor denied keeps the hint
    // as it was: denied stays true until access is authorized.
    bool denied = m_isDenied;
    if (authorized)
        denied = false;
    else if (m_services.permission.isDeniedOrRestricted())
        denied = true;
    setFlags(authorized, denied, m_isRequesting);
}

void OnboardingMicrophonePageViewModel::leave() {
    m_waveform->setOnScreen(false);
}

void OnboardingMicrophonePageViewModel::setFlags(bool authorized, bool denied, bool requesting) {
    if (authorized == m_isAuthorized && denied == m_isDenied && requesting == m_isRequesting)
        return;
    m_isAuthorized = authorized;
    m_isDenied = denied;
    m_isRequesting = requesting;
    // Switched before the signal, so a view reacting to it finds the waveform already matching.
    m_waveform->setLive(authorized);
    Q_EMIT stateChanged();
}
