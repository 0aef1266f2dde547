/*
 * Supplies the waiting panel's texts and animates its waiting line: a repeating timer advances the
 * dot count and signals, and the view then reads the line again.
 */
#include "ui/meeting/ScreenRecordingPermissionPanelViewModel.h"

#include "meeting/coordinator/ScreenRecordingPanelTexts.h"

#include <chrono>

using namespace std::chrono_literals;

ScreenRecordingPermissionPanelViewModel::Texts ScreenRecordingPermissionPanelViewModel::Texts::localized() {
    using namespace ScreenRecordingPanelTexts;
    // By position, in the member order of Texts.
    return {kPermissionRequiredTitle.text(), kScreenRecordingTitle.text(), kScreenRecordingDescription.text(),
            kWaiting.text(), kCancelRecording.text()};
}

ScreenRecordingPermissionPanelViewModel::ScreenRecordingPermissionPanelViewModel(TimerSource& timers,
                                                                                 std::function<void()> onCancel,
                                                                                 const Texts& texts, QObject* parent)
    : QObject(parent), m_onCancel(std::move(onCancel)), m_texts(texts) {
    m_dots = timers.repeating(500ms, this, [this] {
        // Runs 0, 1, 2, 3 and then (3 + 1) % 4 = 0, so a cycle takes four ticks, or two seconds.
        // The count is changed before the signal because the bindings read it in response.
        m_dotCount = (m_dotCount + 1) % 4;
        Q_EMIT waitingLineChanged();
    });
}

ScreenRecordingPermissionPanelViewModel::~ScreenRecordingPermissionPanelViewModel() = default;

QString ScreenRecordingPermissionPanelViewModel::waitingLine() const {
    return m_texts.waiting + QString(m_dotCount, QLatin1Char('.'));
}

void ScreenRecordingPermissionPanelViewModel::cancel() {
    if (m_onCancel)
        m_onCancel();
}
