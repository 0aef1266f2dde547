// The capture manager's health warnings: the one-sided silence check, the
// outcomes of microphone route recoveries and the system-stream banner.

#include "meeting/capture/MeetingCaptureService.h"

#include "audio/power/AwakeTime.h"
#include "core/Log.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns silence readings, microphone recoveries and system stream restarts into one published
// warning and a lost flag per side. The repeating timer drives the silence check, which warns once
// per side while that side's flag stays set; recoveries and restart episodes arrive as events. The
// two event paths share the warning saved underneath the interruption banner, so a microphone
// recovery can change what is put back when the system stream returns. Restart callbacks first
// check that their start is still the running capture.
constexpr QStringView kHealthLogTag = u"MeetingCapture";

} // namespace

void MeetingCaptureService::startSilenceWarningTimer() {
    m_silenceWarningTimer.reset();
    const QPointer<MeetingCaptureService> self(this);
    // The interval constant is in seconds and the timer takes whole milliseconds, so it is scaled
    // and rounded: 5 seconds becomes 5000.
    m_silenceWarningTimer = m_timers.repeating(
        std::chrono::milliseconds(std::llround(kSilenceCheckIntervalSeconds * 1000)), this, [self] {
            if (self)
                self->evaluateOneSidedSilence();
        });
}

void MeetingCaptureService::evaluateOneSidedSilence() {
    // The captured duration moves only when the duration timer ticks, once a second, so the
    // minimum can be noticed up to about a second late.
    if (!m_isCapturing || m_capturedDuration < kSilenceCheckMinimumCaptureSeconds)
        return;
    // The peaks in the log line below come from the meters, so they are drained first.
    absorbMeterTotals();
    OneSidedSilenceReading reading;
    // This must be the same clock that stamps the "At" times: the stream recovery time is taken
    // from nowSeconds() too. The "Uptime" members belong to the monotonic clock and cannot be
    // compared with it.
    reading.now = m_clock.nowSeconds();
    reading.systemRestarting = m_streamRestart.isRestarting();
    reading.systemAudioUnavailable = m_systemAudioUnavailable;
    reading.includeMicrophone = m_includeMicrophone;
    reading.microphoneUnavailable = m_microphoneUnavailable;
    reading.lastSystemAudibleAt = m_lastSystemAudibleAt;
    reading.lastSystemStreamRecoveredAt = m_lastSystemStreamRecoveredAt;
    reading.lastSystemActiveAt = m_lastSystemActiveAt;
    reading.lastMicrophoneAudibleAt = m_lastMicrophoneAudibleAt;
    reading.lastMicrophoneActiveAt = m_lastMicrophoneActiveAt;
    const std::optional<OneSidedSilence> silence = findOneSidedSilence(reading);
    if (!silence)
        return;
    const bool system = silence->warning == MeetingCaptureHealthWarning::systemAudioSilent;
    // A reference, so setting it below marks the member flag of the side concerned. The other side
    // can still raise its own warning later.
    bool& warned = system ? m_warnedSystemSilent : m_warnedMicSilent;
    if (warned)
        return;
    warned = true;
    logLine(kHealthLogTag, u"⚠️ "_s + message(silence->warning) +
                               (system ? u" — systemSilentFor="_s : u" — micSilentFor="_s) +
                               QString::number(silence->silentSeconds, 'f', 1) + u"s, systemPeak="_s +
                               levelText(m_systemAudioPeak) + u", micPeak="_s + levelText(m_microphonePeak));
    setHealthWarning(silence->warning);
}

void MeetingCaptureService::handleMicrophoneRouteRecovery(const MeetingMicrophoneRestartReceipt& receipt,
                                                          double uptime) {
    // Receipts count time from the transport epoch: with an epoch of 100.0, an uptime of 112.5
    // gives 12.5, and an uptime before the epoch gives 0.
    const double offset = std::max(0.0, uptime - m_transportEpochUptime);
    // The outcome still counts for the warnings once the list is full.
    if (m_microphoneRestartReceipts.size() < size_t(kMicrophoneRestartReceiptLimit)) {
        MeetingMicrophoneRestartReceipt kept = receipt;
        kept.offsetSeconds = offset;
        m_microphoneRestartReceipts.push_back(std::move(kept));
    }
    // A working copy that the rule may edit. All three values are written back below, even when
    // the published warning does not change. The saved warning is among them because the banner
    // may be covering it at this moment.
    MicrophoneRouteHealth route{m_microphoneEffectiveRouteCategory, m_microphoneRouteFallback,
                                m_warningBeforeSystemStreamBanner};
    const HealthWarningChange change = applyMicrophoneRouteRecovery(route, receipt, m_healthWarning);
    m_microphoneEffectiveRouteCategory = route.effectiveCategory;
    m_microphoneRouteFallback = route.routeFallback;
    m_warningBeforeSystemStreamBanner = route.warningBeforeSystemStreamBanner;
    if (change)
        setHealthWarning(*change);
    // The first argument of setSideLost picks the side, and false means the microphone. A recovery
    // cut short by a stop says nothing about the route, so the flag keeps its value.
    switch (receipt.outcome) {
    case MeetingMicrophoneRestartOutcome::failed:
    case MeetingMicrophoneRestartOutcome::budgetExhausted:
        setSideLost(false, true);
        break;
    case MeetingMicrophoneRestartOutcome::restarted:
    case MeetingMicrophoneRestartOutcome::fellBackToBuiltIn:
        setSideLost(false, false);
        break;
    case MeetingMicrophoneRestartOutcome::abandonedByStop:
        break;
    }
    logLine(kHealthLogTag, u"Microphone route recovery outcome="_s + rawText(receipt.outcome) + u" reason="_s +
                               rawText(receipt.reason) + u" offset="_s + QString::number(offset, 'f', 1) + u's');
}

void MeetingCaptureService::cancelSystemStreamBanner() {
    // The member is emptied before the call, so each scheduled banner is cancelled at most once
    // and a further call finds nothing to do.
    if (const std::function<void()> cancel = std::exchange(m_cancelSystemStreamBanner, {}))
        cancel();
}

void MeetingCaptureService::wireSystemStreamRestart(const QUuid& generation,
                                                    const std::shared_ptr<MeetingCaptureCallbackGate>& gate) {
    const QPointer<MeetingCaptureService> self(this);
    // The manager while this start is still the running capture, else null.
    const auto running = [self, gate, generation]() -> MeetingCaptureService* {
        // The object pointer is tested first because the later tests read through it. The
        // capturing flag drops at the very start of a stop, so episodes that end during the stop's
        // waits change nothing here.
        if (!self || !gate->isActive() || !self->isCurrent(generation) || !self->m_isCapturing)
            return nullptr;
        return self.data();
    };

    m_streamRestart.onRestarting = [running] {
        MeetingCaptureService* manager = running();
        if (!manager)
            return;
        // A new episode restarts the delay; without this an earlier pending banner could appear
        // too soon.
        manager->cancelSystemStreamBanner();
        // Nothing arrives from a dead stream: its meter shows silence.
        manager->publishSystemLevel(0);
        // A restart that is over within the delay never shows the banner.
        manager->m_cancelSystemStreamBanner = scheduleAfterAwakeTime(
            AwakeClock{manager->m_clock, manager->m_timers}, kSystemStreamBannerDelaySeconds, manager, [running] {
                // Both conditions are tested again because the capture may have stopped, or the
                // stream come back, during the delay.
                MeetingCaptureService* shown = running();
                if (!shown || !shown->m_streamRestart.isRestarting())
                    return;
                // Must be saved before the banner replaces it. If systemAudioSilent was showing,
                // that is what a recovery puts back.
                shown->m_warningBeforeSystemStreamBanner = shown->m_healthWarning;
                shown->setHealthWarning(MeetingCaptureHealthWarning::systemAudioInterrupted);
                shown->setSideLost(true, true);
            });
    };
    m_streamRestart.onRecovered = [running](int, double) {
        MeetingCaptureService* manager = running();
        if (!manager)
            return;
        // Handed to the silence check as part of its reading.
        manager->m_lastSystemStreamRecoveredAt = manager->m_clock.nowSeconds();
        manager->cancelSystemStreamBanner();
        manager->setSideLost(true, false);
        // Only the banner itself is replaced. If another warning has been published since, it
        // stays.
        if (manager->m_healthWarning == MeetingCaptureHealthWarning::systemAudioInterrupted)
            manager->setHealthWarning(manager->m_warningBeforeSystemStreamBanner);
        manager->m_warningBeforeSystemStreamBanner.reset();
    };
    // The banner, when shown, stays: the system track has ended.
    m_streamRestart.onGaveUp = [running](std::exception_ptr error, MeetingSystemStreamGiveUpReason) {
        MeetingCaptureService* manager = running();
        if (!manager)
            return;
        manager->cancelSystemStreamBanner();
        // Stored before the owner is told, so receipts built from within onCaptureInterrupted
        // already carry the failure.
        manager->m_systemFailureReceipt = manager->makeSystemAudioFailureReceipt(
            error, false, MeetingSystemAudioFailureReceipt::Stage::streamStopped);
        if (manager->onCaptureInterrupted)
            manager->onCaptureInterrupted(error);
    };
}
