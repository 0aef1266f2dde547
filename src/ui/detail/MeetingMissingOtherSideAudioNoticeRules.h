#pragma once

#include "meeting/capture/MeetingMissingOtherSideAudio.h"
#include "ui/design/DesignColors.h"

#include <QString>
#include <QStringView>

// What a meeting note's missing-audio notice shows below its marker: when
// the recording permission is the cause, either a link to the meeting
// recording settings or, once the permission waits for a restart, the
// restart offer; for every other cause nothing more. Pure.
enum class MeetingMissingOtherSideAudioNoticeForm { markerOnly, settingsLink, restartOffer };

MeetingMissingOtherSideAudioNoticeForm meetingMissingOtherSideAudioNoticeForm(MeetingMissingOtherSideAudio status,
                                                                              bool needsRestart);

// The settings link's label as the screen reader speaks it: the "›" of a
// menu path read as a pause, " › " and then any other "›" becoming ", ".
QString spokenSettingsLinkLabel(QStringView hint);

// The warning colours of the notice: the marker's icon, and the capsule's
// fill and outline.
namespace MeetingMissingOtherSideAudioNoticeColors {
AdaptiveColor icon();
AdaptiveColor capsuleFill();
AdaptiveColor capsuleOutline();
} // namespace MeetingMissingOtherSideAudioNoticeColors
