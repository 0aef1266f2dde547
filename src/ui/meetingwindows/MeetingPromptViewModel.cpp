/*
 * Feeds the prompt's view with texts and notice state, and passes its button presses on to the
 * stored actions. The controller sets the notice and the actions before showing the window; the
 * view then reads the properties and calls start() or dismiss().
 */
#include "ui/meetingwindows/MeetingPromptViewModel.h"

#include "ui/meetingwindows/MeetingPromptTexts.h"

MeetingPromptViewModel::MeetingPromptViewModel(QObject* parent) : QObject(parent) {}

QString MeetingPromptViewModel::title() const {
    return MeetingPromptTexts::kTitle.text();
}

QString MeetingPromptViewModel::subtitle() const {
    return MeetingPromptTexts::kSubtitle.text();
}

QString MeetingPromptViewModel::startTitle() const {
    return MeetingPromptTexts::kStart.text();
}

QString MeetingPromptViewModel::dismissLabel() const {
    return MeetingPromptTexts::kDismissTooltip.text();
}

QString MeetingPromptViewModel::noticeTitle() const {
    return MeetingPromptTexts::kMicOnlyWarning.text();
}

QString MeetingPromptViewModel::noticeDetail() const {
    // Gives a text even while no notice shows, so visibility has to come from showsMicOnlyNotice.
    return m_micOnlyNeedsRestart ? MeetingPromptTexts::kNeedsRestartDetail.text()
                                 : MeetingPromptTexts::kPermissionHintDetail.text();
}

void MeetingPromptViewModel::setNotice(bool showsMicOnlyNotice, bool micOnlyNeedsRestart) {
    if (m_showsMicOnlyNotice == showsMicOnlyNotice && m_micOnlyNeedsRestart == micOnlyNeedsRestart)
        return;
    m_showsMicOnlyNotice = showsMicOnlyNotice;
    m_micOnlyNeedsRestart = micOnlyNeedsRestart;
    // Emitted after both flags are stored, so bindings that reread at once see a matching pair.
    Q_EMIT noticeChanged();
}

// No signal is needed: the actions are looked up when a button is pressed. An empty one makes its
// button do nothing.
void MeetingPromptViewModel::setActions(std::function<void()> start, std::function<void()> dismiss) {
    m_start = std::move(start);
    m_dismiss = std::move(dismiss);
}

void MeetingPromptViewModel::start() {
    // A copy: the action may replace the view model's actions while it runs.
    if (const std::function<void()> action = m_start)
        action();
}

void MeetingPromptViewModel::dismiss() {
    if (const std::function<void()> action = m_dismiss)
        action();
}
