/*
 * Turns the indicator content it is given into the strings and flags the view binds to. Both new
 * content and a health warning from the capture end in refresh(), which works out the shown
 * values, compares them with the last ones and emits one shared signal if they differ. Button
 * presses go the other way, to the actions held in the latest content.
 */
#include "ui/meetingwindows/MeetingRecordingIndicatorPresentation.h"

#include "core/LocalizedText.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "ui/meetingwindows/MeetingRecordingIndicatorRules.h"

namespace {

constexpr LocalizedText kIndicatorCloseTooltip{"MeetingRecordingIndicator", "meeting_recording_close_tooltip",
                                               "Close button of the recording indicator", "Stop recording and close"};
constexpr LocalizedText kIndicatorAddMarker{"MeetingRecordingIndicator", "meeting_add_marker",
                                            "Accessibility label of the marker button", "Add meeting marker"};
constexpr LocalizedText kIndicatorAddMarkerHelp{"MeetingRecordingIndicator", "meeting_add_marker_help",
                                                "Tooltip of the marker button", "Add a timestamped meeting marker"};
constexpr LocalizedText kIndicatorStop{"MeetingRecordingIndicator", "meeting_recording_stop",
                                       "Stop button of the indicator", "Stop"};
constexpr LocalizedText kIndicatorDismiss{"MeetingRecordingIndicator", "meeting_prompt_dismiss",
                                          "Dismiss control of the indicator's warning", "Dismiss"};

} // namespace

// Starting from the text for zero seconds gives the view 00:00 before any content arrives.
MeetingRecordingIndicatorPresentation::MeetingRecordingIndicatorPresentation(QObject* parent)
    : QObject(parent), m_durationText(meetingRecordingDurationText(0)) {}

void MeetingRecordingIndicatorPresentation::setContent(const MeetingRecordingIndicatorContent& content) {
    m_content = content;
    // Reconnects only for a different capture. Connecting on each update would pile up
    // connections, and one health warning would then run refresh() many times.
    if (m_capture != content.captureManager) {
        // A replaced capture must not go on refreshing this notice. Before the first connection
        // the handle is empty and this does nothing.
        disconnect(m_captureConnection);
        m_capture = content.captureManager;
        if (m_capture)
            m_captureConnection = connect(m_capture.data(), &MeetingCaptureManager::healthWarningChanged, this,
                                          &MeetingRecordingIndicatorPresentation::refresh);
    }
    refresh();
}

// When a health warning triggers this, the duration and the coordinator's warning are those of the
// last content; only the capture's state is read afresh.
void MeetingRecordingIndicatorPresentation::refresh() {
    const QString duration = meetingRecordingDurationText(m_content.duration);
    const MeetingRecordingIndicatorWarningTexts texts =
        meetingRecordingIndicatorWarningTexts(m_capture.data(), m_content.warning);
    // A missing title becomes an empty string, which hasWarning() reads as no notice.
    const QString title = texts.title.value_or(QString());
    // No notice, no detail.
    const QString detail = title.isEmpty() ? QString() : texts.detail.value_or(QString());
    // Only the presence of an action is compared, as std::function has no equality between two
    // callables. Swapping one action for another emits nothing, yet the next press runs the new
    // one.
    const bool marker = static_cast<bool>(m_content.onAddMarker);
    const bool dismiss = static_cast<bool>(m_content.onDismiss);
    // Compares the text rather than the seconds: 61.2 followed by 61.9 reads 01:01 both times and
    // emits nothing.
    const bool changed = duration != m_durationText || title != m_warningTitle || detail != m_warningDetail ||
                         marker != m_hadMarker || dismiss != m_hadDismiss;
    m_durationText = duration;
    m_warningTitle = title;
    m_warningDetail = detail;
    m_hadMarker = marker;
    m_hadDismiss = dismiss;
    // The members are updated first because the getters return them while the signal is being
    // handled.
    if (changed)
        Q_EMIT contentChanged();
}

QString MeetingRecordingIndicatorPresentation::productName() const {
    // The product's name is never translated.
    return QStringLiteral("Murmurscribe");
}

QString MeetingRecordingIndicatorPresentation::closeLabel() const { return kIndicatorCloseTooltip.text(); }
QString MeetingRecordingIndicatorPresentation::addMarkerLabel() const { return kIndicatorAddMarker.text(); }
QString MeetingRecordingIndicatorPresentation::addMarkerHelp() const { return kIndicatorAddMarkerHelp.text(); }
QString MeetingRecordingIndicatorPresentation::stopLabel() const { return kIndicatorStop.text(); }
QString MeetingRecordingIndicatorPresentation::dismissLabel() const { return kIndicatorDismiss.text(); }

// The actions may close this indicator (a stop hides it), so each runs from
// a copy.
void MeetingRecordingIndicatorPresentation::addMarker() {
    if (const std::function<void()> action = m_content.onAddMarker)
        action();
}

// No property tells the view whether a stop action is present; without one the press does nothing.
void MeetingRecordingIndicatorPresentation::stop() {
    if (const std::function<void()> action = m_content.onStop)
        action();
}

void MeetingRecordingIndicatorPresentation::dismiss() {
    if (const std::function<void()> action = m_content.onDismiss)
        action();
}
