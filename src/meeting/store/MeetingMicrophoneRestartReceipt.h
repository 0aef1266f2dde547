#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The kind of route a meeting microphone runs on, as receipts record it.
enum class MeetingMicrophoneRouteCategory { automatic, builtIn, bluetooth, usb, external, virtual_, unavailable, unknown };
QString rawText(MeetingMicrophoneRouteCategory category);
std::optional<MeetingMicrophoneRouteCategory> meetingMicrophoneRouteCategoryFromRaw(QStringView raw);

// Why a microphone recovery episode began.
enum class MeetingMicrophoneRestartReason {
    configurationChange,
    deviceDied,
    defaultInputChanged,
    topologyChangedAfterFailure,
    stalled,
    selectedDeviceReturned
};
QString rawText(MeetingMicrophoneRestartReason reason);
std::optional<MeetingMicrophoneRestartReason> meetingMicrophoneRestartReasonFromRaw(QStringView raw);

// How a recovery episode ended. abandonedByStop is only logged; the capture
// manager never receives it.
enum class MeetingMicrophoneRestartOutcome { restarted, fellBackToBuiltIn, failed, abandonedByStop, budgetExhausted };
QString rawText(MeetingMicrophoneRestartOutcome outcome);
std::optional<MeetingMicrophoneRestartOutcome> meetingMicrophoneRestartOutcomeFromRaw(QStringView raw);

// One recovery episode of the meeting microphone, kept with the meeting.
// offsetSeconds is left absent by route recovery: the capture manager places
// the receipt on the capture's clock.
struct MeetingMicrophoneRestartReceipt {
    std::optional<double> offsetSeconds;
    MeetingMicrophoneRestartReason reason = MeetingMicrophoneRestartReason::configurationChange;
    MeetingMicrophoneRestartOutcome outcome = MeetingMicrophoneRestartOutcome::failed;
    qint64 attempts = 0;
    double elapsedSeconds = 0;
    std::optional<double> previousSampleRate;
    std::optional<qint64> previousChannelCount;
    std::optional<double> newSampleRate;
    std::optional<qint64> newChannelCount;
    std::optional<MeetingMicrophoneRouteCategory> previousCategory;
    std::optional<MeetingMicrophoneRouteCategory> newCategory;
    std::optional<double> paddedSilenceSeconds;
    std::optional<bool> padTruncated;
    std::optional<bool> substitutedForSelectedDevice;
    std::optional<bool> restartedInPlace;
    bool operator==(const MeetingMicrophoneRestartReceipt&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when reason, outcome, attempts or elapsedSeconds
    // is missing, or a value has the wrong type or an unknown raw text.
    static MeetingMicrophoneRestartReceipt fromJson(const QJsonObject& object);
};
