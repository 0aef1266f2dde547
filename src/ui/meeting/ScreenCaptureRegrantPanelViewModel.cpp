/*
 * Chooses the panel's words and its main action by the restart flag, which is set at construction
 * and not changed afterwards, so the properties can be constant.
 */
#include "ui/meeting/ScreenCaptureRegrantPanelViewModel.h"

#include "meeting/coordinator/ScreenRecordingPanelTexts.h"
#include "ui/design/RestartAppTexts.h"

ScreenCaptureRegrantPanelViewModel::Texts ScreenCaptureRegrantPanelViewModel::Texts::localized() {
    using namespace ScreenRecordingPanelTexts;
    // Filled by position, so the order must follow the members of Texts; they are all strings, and
    // a swap would compile and show the wrong words.
    return {kPermissionRequiredTitle.text(), kRegrantTitle.text(),     kRegrantDescription.text(),
            kNeedsRestartDetail.text(),      kRegrantButton.text(),    RestartAppTexts::kRestartApp.text(),
            kLater.text()};
}

ScreenCaptureRegrantPanelViewModel::ScreenCaptureRegrantPanelViewModel(
    bool needsRestart, const std::optional<QString>& headline, ScreenRecordingPermissionPanels::RegrantActions actions,
    const Texts& texts, QObject* parent)
    : QObject(parent), m_needsRestart(needsRestart), m_headline(headline), m_actions(std::move(actions)),
      m_texts(texts) {}

QString ScreenCaptureRegrantPanelViewModel::title() const {
    // Falls back only when no headline was given; one that is present but empty is shown as it is.
    return m_headline.value_or(m_texts.title);
}

QString ScreenCaptureRegrantPanelViewModel::explanation() const {
    return m_needsRestart ? m_texts.restartExplanation : m_texts.explanation;
}

QString ScreenCaptureRegrantPanelViewModel::primaryButtonTitle() const {
    return m_needsRestart ? m_texts.restartButton : m_texts.regrantButton;
}

void ScreenCaptureRegrantPanelViewModel::primaryAction() {
    // The same flag picks the button's title, so label and action stay in step.
    const std::function<void()>& action = m_needsRestart ? m_actions.onRestart : m_actions.onRegrant;
    if (action)
        action();
}

void ScreenCaptureRegrantPanelViewModel::later() {
    if (m_actions.onLater)
        m_actions.onLater();
}
