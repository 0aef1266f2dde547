#pragma once

#include "meeting/store/MeetingAudioRecovery.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QString>

#include <optional>

class FileOps;

// Which file serves as the system track, after a normal stop and after an
// interruption alike: the finished track, its crash-safe PCM copy, or
// neither. `receipt` is the track's capture receipt, recomputed here for
// each candidate; `primaryFinished` says whether the track's writer finished
// its file (only then is the track's own inspection trusted). The copy is
// taken when the track did not prove complete and either its writer did not
// finish, dropped buffers, or the copy proves whole; the finished track
// otherwise; the copy when it is all that reads. Pure apart from the file
// calls of the verdict; any thread.
MeetingSystemTrackSelection
selectMeetingSystemTrack(const MeetingTrackCaptureReceipt& receipt, const QString& primaryFile,
                         const std::optional<MeetingAudioRecovery::Inspection>& primaryInspection,
                         bool primaryFinished, const std::optional<QString>& recoveryFile,
                         const std::optional<MeetingAudioRecovery::Inspection>& recoveryInspection, FileOps& ops);
