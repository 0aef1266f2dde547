#include "meeting/detection/MeetingDetectionState.h"

QString rawText(const MeetingDetectionState& state) {
    switch (state.kind) {
    case MeetingDetectionState::Kind::idle:
        return QStringLiteral("idle");
    case MeetingDetectionState::Kind::monitoring:
        return QStringLiteral("monitoring");
    case MeetingDetectionState::Kind::meetingActive:
        return QStringLiteral("meetingActive(%1)").arg(rawText(state.app));
    case MeetingDetectionState::Kind::recording:
        return QStringLiteral("recording(%1)").arg(rawText(state.app));
    case MeetingDetectionState::Kind::error:
        return QStringLiteral("error(%1)").arg(state.message);
    }
    return {};
}
