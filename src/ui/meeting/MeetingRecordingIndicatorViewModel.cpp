/*
 * Turns each content snapshot into the strings and flags the indicator's view reads, and runs the
 * callbacks that came with it. setContent stores the whole snapshot before it signals once for all
 * properties, so a binding that reads them again sees one consistent state. The button methods
 * look up their callback in the latest snapshot, so new content also replaces what the buttons do.
 */
#include "ui/meeting/MeetingRecordingIndicatorViewModel.h"

#include "core/LocalizedText.h"

#include <cmath>

namespace {

constexpr LocalizedText kCloseTooltip{"MeetingRecordingIndicator", "meeting_recording_close_tooltip",
                                      "Close button of the recording indicator", "Stop recording and close"};
constexpr LocalizedText kAddMarker{"MeetingRecordingIndicator", "meeting_add_marker",
                                   "Accessibility label of the marker button", "Add meeting marker"};
constexpr LocalizedText kAddMarkerHelp{"MeetingRecordingIndicator", "meeting_add_marker_help",
                                       "Tooltip of the marker button", "Add a timestamped meeting marker"};
constexpr LocalizedText kStop{"MeetingRecordingIndicator", "meeting_recording_stop", "Stop button of the indicator",
                              "Stop"};
constexpr LocalizedText kDismiss{"MeetingRecordingIndicator", "meeting_prompt_dismiss",
                                 "Dismiss control of the indicator's warning", "Dismiss"};

QString appNameOf(const MeetingRecordingIndicatorContent& content) {
    return meetingAppDisplayName(content.app, content.detection);
}

} // namespace

// Fractions are cut off, not rounded, and NaN, infinity, zero and negative input give 00:00; the
// finite test must precede the cast, which is undefined for NaN and infinity. For 3725.9 seconds
// whole is 3725, so 3725 / 60 = 62 and 3725 % 60 = 5 give 62:05.
QString meetingRecordingDurationText(double seconds) {
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

MeetingRecordingIndicatorViewModel::MeetingRecordingIndicatorViewModel(QObject* parent)
    : QObject(parent), m_durationText(meetingRecordingDurationText(0)) {}

void MeetingRecordingIndicatorViewModel::setContent(const MeetingRecordingIndicatorContent& content) {
    const QString appName = appNameOf(content);
    const QString duration = meetingRecordingDurationText(content.duration);
    const QString warning = content.warning.value_or(QString());
    const bool marker = static_cast<bool>(content.onAddMarker);
    const bool dismiss = static_cast<bool>(content.onDismiss);
    // Must be worked out before the members below are overwritten. Durations are compared as text,
    // so 12.2 and 12.9 seconds both read 00:12 and cause no signal. Two callbacks cannot be
    // compared with each other, so only their presence counts.
    const bool changed = appName != m_appName || duration != m_durationText || warning != m_warningText ||
                         marker != m_hadMarker || dismiss != m_hadDismiss;
    // Stored even when nothing visible changed, since the same buttons may now have different
    // callbacks behind them.
    m_content = content;
    m_appName = appName;
    m_durationText = duration;
    m_warningText = warning;
    m_hadMarker = marker;
    m_hadDismiss = dismiss;
    if (changed)
        Q_EMIT contentChanged();
}

QString MeetingRecordingIndicatorViewModel::productName() const {
    // The product's name is never translated.
    return QStringLiteral("Murmurscribe");
}

QString MeetingRecordingIndicatorViewModel::closeLabel() const { return kCloseTooltip.text(); }
QString MeetingRecordingIndicatorViewModel::addMarkerLabel() const { return kAddMarker.text(); }
QString MeetingRecordingIndicatorViewModel::addMarkerHelp() const { return kAddMarkerHelp.text(); }
QString MeetingRecordingIndicatorViewModel::stopLabel() const { return kStop.text(); }
QString MeetingRecordingIndicatorViewModel::dismissLabel() const { return kDismiss.text(); }

// The actions may close this indicator (a stop hides it), so each runs from
// a copy.
void MeetingRecordingIndicatorViewModel::addMarker() {
    if (const std::function<void()> action = m_content.onAddMarker)
        action();
}

void MeetingRecordingIndicatorViewModel::stop() {
    if (const std::function<void()> action = m_content.onStop)
        action();
}

void MeetingRecordingIndicatorViewModel::dismiss() {
    if (const std::function<void()> action = m_content.onDismiss)
        action();
}
