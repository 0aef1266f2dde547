#pragma once

#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QString>

#include <optional>

// The capture's health warning as the meeting windows show it, and the rules
// that raise and clear it, apart from the manager that holds the state.

QString message(MeetingCaptureHealthWarning warning);
// How to get the side back; none where the user can do nothing.
std::optional<QString> recoveryHelpTexts(MeetingCaptureHealthWarning warning, MeetingAudioHostKind host);

struct MeetingSystemAudioWarningTexts {
    QString title;
    QString detail;
    bool operator==(const MeetingSystemAudioWarningTexts&) const = default;
};
// For a meeting that runs without system audio.
MeetingSystemAudioWarningTexts systemAudioWarningTexts(std::optional<MeetingSystemAudioFailureKind> failureKind,
                                                       MeetingAudioHostKind host);

// microphoneInterrupted, microphoneSwitchedToBuiltIn and
// selectedMicrophoneUnavailable: the ones a later good route clears.
bool isMicrophoneRouteWarning(MeetingCaptureHealthWarning warning);

inline constexpr double kOneSidedSilenceSeconds = 45.0;
inline constexpr double kCounterpartActivitySeconds = 8.0;
inline constexpr double kSilenceCheckMinimumCaptureSeconds = 10.0;
inline constexpr double kSilenceCheckIntervalSeconds = 5.0;
inline constexpr double kSystemStreamBannerDelaySeconds = 3.0;
inline constexpr int kMicrophoneRestartReceiptLimit = 50;

// What the silence check reads; dates are wall-clock seconds.
struct OneSidedSilenceReading {
    double now = 0;
    bool systemRestarting = false;
    bool systemAudioUnavailable = false;
    bool includeMicrophone = false;
    bool microphoneUnavailable = false;
    std::optional<double> lastSystemAudibleAt;
    std::optional<double> lastSystemStreamRecoveredAt;
    std::optional<double> lastSystemActiveAt;
    std::optional<double> lastMicrophoneAudibleAt;
    std::optional<double> lastMicrophoneActiveAt;
};

struct OneSidedSilence {
    // systemAudioSilent or microphoneSilent.
    MeetingCaptureHealthWarning warning = MeetingCaptureHealthWarning::systemAudioSilent;
    double silentSeconds = 0;
    bool operator==(const OneSidedSilence&) const = default;
};

// The side that has been silent for 45 s while the other spoke within the
// last 8 s, the system side first. A side never heard is never silent, and
// two silent sides give nothing: that is a pause, not a broken track.
std::optional<OneSidedSilence> findOneSidedSilence(const OneSidedSilenceReading& reading);

// The microphone route facts a recovery outcome changes.
struct MicrophoneRouteHealth {
    std::optional<MeetingMicrophoneRouteCategory> effectiveCategory;
    std::optional<bool> routeFallback;
    std::optional<MeetingCaptureHealthWarning> warningBeforeSystemStreamBanner;
};

// The warning to publish; absent (the outer optional) leaves it as it is.
using HealthWarningChange = std::optional<std::optional<MeetingCaptureHealthWarning>>;

// Applies one route recovery's outcome to `route` and says what becomes of
// the published warning `current`.
HealthWarningChange applyMicrophoneRouteRecovery(MicrophoneRouteHealth& route,
                                                 const MeetingMicrophoneRestartReceipt& receipt,
                                                 std::optional<MeetingCaptureHealthWarning> current);

// A level as the log lines print it: the shortest text that reads back as
// the same float, with ".0" when it is whole ("0.0", "0.25", "1e-05").
QString levelText(float level);
