#pragma once

#include "meeting/store/MeetingSystemAudioFailureReceipt.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct MeetingSessionJournal;

// Why a finished meeting lacks the other side, for its note's notice.
enum class MeetingMissingOtherSideAudio { permission, unavailable, neverAudible };

namespace MeetingMissingOtherSideAudioRules {
// None for a meeting still under way, without a requested system capture
// whose audibility is known, or whose other side is simply quiet.
std::optional<MeetingMissingOtherSideAudio> classify(const MeetingSessionJournal& journal, bool preflightGrantedNow);
} // namespace MeetingMissingOtherSideAudioRules
