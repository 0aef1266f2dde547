#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class MeetingCaptureManager;

// The indicator's elapsed time: "%02d:%02d" of the whole seconds; minutes
// go past 59, and a negative or unknown time reads 00:00.
QString meetingRecordingDurationText(double seconds);

// The notice under the recording indicator's row: none when the title is.
struct MeetingRecordingIndicatorWarningTexts {
    std::optional<QString> title;
    std::optional<QString> detail;
    bool operator==(const MeetingRecordingIndicatorWarningTexts&) const = default;
};

// What the notice says, first rule that applies: the capture's health
// warning with its recovery help (the coordinator's text is then not used);
// a capture without system audio, whose title the coordinator's text
// replaces; a capture without the microphone; else the coordinator's text
// alone. `capture` may be null (no capture to ask).
MeetingRecordingIndicatorWarningTexts meetingRecordingIndicatorWarningTexts(const MeetingCaptureManager* capture,
                                                                            const std::optional<QString>& warning);

// The indicator's frame once its content changed to `size`: it keeps the
// top edge and the horizontal centre of `current`, and stays 10 px inside
// `visible` when one is given. Screen coordinates, Y downwards.
QRect recordingIndicatorResizedFrame(const std::optional<QRect>& visible, const QRect& current, QSize size);
