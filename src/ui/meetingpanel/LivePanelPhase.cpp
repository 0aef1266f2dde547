/*
 * Reduces the recording flag and the running stop to one phase, and gives each phase its log name
 * and status text.
 */
#include "ui/meetingpanel/LivePanelPhase.h"

#include "ui/meetingpanel/LivePanelTexts.h"

using namespace Qt::Literals::StringLiterals;

QString rawText(LivePanelPhase phase) {
    switch (phase) {
    case LivePanelPhase::recording:
        return u"recording"_s;
    case LivePanelPhase::finishing:
        return u"finishing"_s;
    case LivePanelPhase::stopped:
        return u"stopped"_s;
    }
    // Reached only by a value outside the enumeration. With no `default` label, a compiler can
    // warn when a new phase is not handled in the switch.
    return {};
}

LivePanelPhase livePanelPhase(bool isRecording, bool stopInFlight) {
    if (isRecording)
        return LivePanelPhase::recording;
    return stopInFlight ? LivePanelPhase::finishing : LivePanelPhase::stopped;
}

std::optional<QString> statusMessage(LivePanelPhase phase) {
    switch (phase) {
    case LivePanelPhase::recording:
        return std::nullopt;
    case LivePanelPhase::finishing:
        return LivePanelTexts::kProcessingAudio.text();
    case LivePanelPhase::stopped:
        return LivePanelTexts::kRecordingStopped.text();
    }
    return std::nullopt;
}
