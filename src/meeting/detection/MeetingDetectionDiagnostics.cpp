#include "meeting/detection/MeetingDetectionDiagnostics.h"

#include "diagnostics/CompactAge.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using DetectionOutcome = MeetingDetectionDiagnostics::Outcome;

constexpr std::pair<DetectionOutcome, const char16_t*> kDetectionOutcomeTexts[] = {
    {DetectionOutcome::none, u"none"},
    {DetectionOutcome::zoom, u"zoom"},
    {DetectionOutcome::teams, u"teams"},
    {DetectionOutcome::googleMeet, u"google_meet"},
    {DetectionOutcome::genericMic, u"generic_mic"},
    {DetectionOutcome::videoSite, u"video_site"},
    {DetectionOutcome::micFallback, u"mic_fallback"},
    {DetectionOutcome::captureFailed, u"capture_failed"},
    {DetectionOutcome::droppedStale, u"dropped_stale"},
};

constexpr std::pair<MeetingDetectionMode, const char16_t*> kDetectionModeTexts[] = {
    {MeetingDetectionMode::disabled, u"disabled"},
    {MeetingDetectionMode::on, u"on"},
    {MeetingDetectionMode::onWithoutScreenRecording, u"on_without_screen_recording"},
    {MeetingDetectionMode::blockedScreenRecording, u"blocked_screen_recording"},
    {MeetingDetectionMode::off, u"off"},
};

QString detectionAge(double now, double at) {
    return formatCompactAge(now - at);
}

} // namespace

QString rawText(MeetingDetectionMode mode) {
    for (const auto& [entry, text] : kDetectionModeTexts)
        if (entry == mode)
            return QString::fromUtf16(text);
    return {};
}

MeetingDetectionMode meetingDetectionMode(bool isEnabled, bool isMonitoring, std::optional<bool> micFallbackPreflight,
                                          bool monitoringBlockedByPermission) {
    if (!isEnabled)
        return MeetingDetectionMode::disabled;
    if (isMonitoring)
        return micFallbackPreflight == false ? MeetingDetectionMode::onWithoutScreenRecording
                                             : MeetingDetectionMode::on;
    return monitoringBlockedByPermission ? MeetingDetectionMode::blockedScreenRecording : MeetingDetectionMode::off;
}

QStringList meetingDetectionTargetNames(const MeetingDetectionSwitches& switches) {
    const std::pair<bool, QString> targets[] = {
        {switches.detectZoom, u"zoom"_s},
        {switches.detectTeams, u"teams"_s},
        {switches.detectGoogleMeet, u"meet"_s},
        {switches.detectGenericMicUsage, u"generic_mic"_s},
        {switches.detectAnyMicUsage, u"any_mic"_s},
        {switches.detectVideoSites, u"video_sites"_s},
    };
    QStringList names;
    for (const auto& [on, name] : targets)
        if (on)
            names.append(name);
    return names;
}

void MeetingDetectionDiagnostics::recordEvaluatedPoll(
    Outcome outcome, double now, const std::optional<MeetingEvidenceSnapshot::WindowTitleCounts>& snapshotWindowCounts) {
    ++evaluatedPolls;
    lastPollAt = now;
    lastOutcome = outcome;
    if (outcome != Outcome::none) {
        lastDetectedOutcome = outcome;
        lastDetectedAt = now;
    }
    if (snapshotWindowCounts) {
        windowCounts = snapshotWindowCounts;
        windowCountsAt = now;
    }
}

void MeetingDetectionDiagnostics::recordSkippedPoll(Outcome outcome, double now) {
    ++skippedPolls;
    lastPollAt = now;
    lastOutcome = outcome;
}

QString MeetingDetectionDiagnostics::summaryLine(MeetingDetectionMode mode, const MeetingDetectionSwitches& switches,
                                                 double now) const {
    const QStringList targets = meetingDetectionTargetNames(switches);
    QStringList fields;
    fields.append(u"meeting_detection="_s + rawText(mode));
    fields.append(u"tiers="_s + (targets.isEmpty() ? u"none"_s : targets.join(u',')));
    fields.append(u"polls="_s + QString::number(evaluatedPolls));
    fields.append(u"skipped="_s + QString::number(skippedPolls));
    fields.append(u"last_poll="_s + (lastPollAt ? detectionAge(now, *lastPollAt) : u"never"_s));
    fields.append(u"last_outcome="_s + (lastOutcome ? rawText(*lastOutcome) : u"none"_s));
    if (lastDetectedOutcome && lastDetectedAt)
        fields.append(u"last_detected="_s + rawText(*lastDetectedOutcome) + u'@' + detectionAge(now, *lastDetectedAt));
    else
        fields.append(u"last_detected=none"_s);
    if (!windowCounts || !windowCountsAt) {
        fields.append(u"windows=not_captured"_s);
    } else {
        const auto countOrNotRequested = [](const std::optional<int>& count) {
            return count ? QString::number(*count) : u"not_requested"_s;
        };
        fields.append(u"windows="_s + QString::number(windowCounts->windows));
        fields.append(u"untitled_windows="_s + QString::number(windowCounts->untitledWindows));
        fields.append(u"browser_windows="_s + countOrNotRequested(windowCounts->browserWindows));
        fields.append(u"untitled_browser_windows="_s + countOrNotRequested(windowCounts->untitledBrowserWindows));
        fields.append(u"windows_age="_s + detectionAge(now, *windowCountsAt));
    }
    return fields.join(u' ');
}

QString rawText(MeetingDetectionDiagnostics::Outcome outcome) {
    for (const auto& [entry, text] : kDetectionOutcomeTexts)
        if (entry == outcome)
            return QString::fromUtf16(text);
    return {};
}

std::optional<MeetingDetectionDiagnostics::Outcome> meetingDetectionOutcomeFromRaw(QStringView raw) {
    for (const auto& [entry, text] : kDetectionOutcomeTexts)
        if (raw == QStringView(text))
            return entry;
    return std::nullopt;
}

QString meetingDetectionDiagnosticsSummary(const MeetingDetectionDiagnostics& diagnostics, MeetingDetectionMode mode,
                                           const MeetingDetectionSwitches& switches, double now,
                                           const QString& micFallbackSummaryLine) {
    return diagnostics.summaryLine(mode, switches, now) + u'\n' + micFallbackSummaryLine;
}
