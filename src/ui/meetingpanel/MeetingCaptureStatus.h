#pragma once

#include "ui/meetingpanel/LivePanelPhase.h"

#include <QString>

#include <optional>

class MeetingCaptureManager;
class ScreenRecordingGrantRequester;

// One track's row in the capture status section: a symbol, the track's name
// and a thin level meter, or the warning look while the track is not
// captured. A value; the rules read nothing else.
struct MeetingSourceLevelRow {
    // A level of 1/12 fills the meter: speech rarely peaks much higher.
    static constexpr float kLevelScale = 12;
    static constexpr double kMeterHeight = 3;
    // Any audible level shows at least this much, so a quiet track is seen
    // to be heard.
    static constexpr double kSmallestFill = 3;

    QString icon;
    QString title;
    float level = 0;
    bool unavailable = false;
    // Said instead of the level while unavailable; empty otherwise.
    QString unavailableDescription;
    bool operator==(const MeetingSourceLevelRow&) const = default;

    static MeetingSourceLevelRow microphone(const MeetingCaptureManager& capture);
    static MeetingSourceLevelRow systemAudio(const MeetingCaptureManager& capture);

    // The row's symbol: its own, or the warning triangle while unavailable.
    static QString shownSymbol(const QString& icon, bool unavailable);
    // The meter's fill in a meter `meterWidth` wide: none while unavailable
    // or silent (0, negative, not a number), else the scaled share of the
    // width, at least kSmallestFill.
    static double fillWidth(float level, bool unavailable, double meterWidth);
    // "60 %" for 0.05; the description while unavailable. A level that is
    // not a number counts as 0.
    static QString accessibilityValue(float level, bool unavailable, const QString& unavailableDescription);

    QString shownSymbol() const { return shownSymbol(icon, unavailable); }
    double fillWidth(double meterWidth) const { return fillWidth(level, unavailable, meterWidth); }
    QString accessibilityValue() const { return accessibilityValue(level, unavailable, unavailableDescription); }
};

// At most one notice while the meeting records: why a side is not heard,
// or that the transcript lags. Always drawn in the panel's warning colour.
struct MeetingCaptureHealthNotice {
    QString icon;
    QString title;
    std::optional<QString> recovery;
    bool operator==(const MeetingCaptureHealthNotice&) const = default;
};

// The line that takes the notices' place once the meeting no longer records.
struct MeetingCaptureStatusLine {
    QString icon;
    QString text;
    bool operator==(const MeetingCaptureStatusLine&) const = default;
};

// The capture status section's inputs and what it shows from them; nothing
// is kept between redraws. GUI thread, where the capture publishes.
struct MeetingCaptureStatusSection {
    static constexpr double kCatchingUpLagSeconds = 45;
    static constexpr double kDelayedLagSeconds = 90;

    const MeetingCaptureManager& captureManager;
    bool isSilent = false;
    // Seconds the live transcript trails the recording, never negative.
    double transcriptLag = 0;
    LivePanelPhase phase = LivePanelPhase::recording;
    // Why the meeting's files cannot be written; none while they can.
    std::optional<QString> storageProblem = std::nullopt;

    MeetingSourceLevelRow microphoneRow() const { return MeetingSourceLevelRow::microphone(captureManager); }
    MeetingSourceLevelRow systemAudioRow() const { return MeetingSourceLevelRow::systemAudio(captureManager); }
    // None while recording; the hourglass while finishing, the stop circle
    // once stopped, each with the phase's message; the warning and the
    // storage problem instead while there is one.
    std::optional<MeetingCaptureStatusLine> statusLine() const;
    // The first that applies: files that cannot be written, the capture's
    // health warning, missing system audio, a missing microphone, silence,
    // a lagging transcript. None unless recording. A warning about one side
    // also names the other when that side is lost too, the system side's
    // line first.
    std::optional<MeetingCaptureHealthNotice> healthNotice() const;
    // Only for system audio refused by permission, with no health warning
    // taking the notice.
    bool showsOpenSettings() const;
    // The link's action: starts the settings' grant request from the live
    // panel, with no completion, and returns at once.
    static void openSettings(ScreenRecordingGrantRequester& settings);
};
