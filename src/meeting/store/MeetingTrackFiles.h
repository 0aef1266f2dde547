#pragma once

#include "meeting/store/MeetingAudioRecovery.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QList>
#include <QString>

#include <optional>

class FileOps;

// The meeting store's verdicts on track files left by a capture: how well a
// file covers what the capture delivered, how far live transcription covered
// a track, and what a track report counts in a WAV file. The file checks
// themselves (WAV repair, MP4 walk, inspection) are inspectMeetingTrackFile's.
// Pure apart from the file calls named; any thread.

// The receipt with new file facts and a new coverage, every other member
// copied. The file facts keep the writer state of the receipt's file facts
// (else the capture's own writer state, else notStarted) and take the
// inspection's counts and `source`, or no counts and source none without an
// inspection. Coverage, first rule that holds:
// - the track was not requested, or its coverage is unavailable already:
//   unavailable;
// - no inspection: missing when `trackFile` is none or nothing is there,
//   invalid when something is;
// - incomplete when the transport shows no audio (no first callback, no
//   buffers or no samples), a gap of 5 s or more, a callback span longer than
//   the decoded duration by more than 2 % of it (at least 0.25 s, at most
//   2 s), or, when the session's length at the checkpoint is known, a head
//   or tail of 5 s or more without callbacks; the track's own file must also
//   have a finished writer that dropped nothing, and without the session's
//   length so must the crash-safe copy, which is then never whole;
// - otherwise recovered for the crash-safe copy (systemRecoveryPCM), complete
//   for the track's own file (any other source).
MeetingTrackCaptureReceipt
finalizeTrackCaptureReceipt(const MeetingTrackCaptureReceipt& receipt, const std::optional<QString>& trackFile,
                            const std::optional<MeetingAudioRecovery::Inspection>& inspection,
                            MeetingTrackRecoverySource source, FileOps& ops);
// The same function under the name the recovery's steps use.
inline constexpr auto& reconcileTrackCaptureReceipt = finalizeTrackCaptureReceipt;

// Seconds of a track, from sample 0, that its live windows covered without a
// hole: the windows in their fixed order (first sample, then last) must open
// at 0 with a positive rate, not failed, and the run grows through every
// following window of the same rate that is well formed, not failed and
// starts no later than the run's end. 0 when no such run opens.
double liveTranscriptionCoverageSeconds(const QList<MeetingSessionJournal::LiveTranscriptionWindow>& windows);
// The same function under the name the recovery's steps use.
inline constexpr auto& liveWindowCoverageSeconds = liveTranscriptionCoverageSeconds;

// The sample count a track report gives for a WAV file of `byteCount` bytes:
// the frames its header describes up to the end of the file (block size and
// data offset, so a 32-bit float "mic.wav" counts each frame once); only
// when the header cannot be read, (byteCount - 44) / 2 as for 16-bit mono
// after a plain 44-byte header, and 0 below 44 bytes.
qint64 trackReportWavSampleCount(const QString& path, qint64 byteCount, FileOps& ops);

// The receipt of a track whose journal was written before capture receipts
// existed, or that never recorded one: nothing known of the capture, only
// what the file holds now. With an inspection the writer was interrupted and
// `source` supplies the audio; without one the writer failed and nothing
// does. Coverage legacyUnknown.
MeetingTrackCaptureReceipt legacyTrackCaptureReceipt(const std::optional<QString>& sourceDisplayName,
                                                     const std::optional<MeetingAudioRecovery::Inspection>& inspection,
                                                     MeetingTrackRecoverySource source);

// A receipt taken while its writer was open says nothing about how the file
// ended: after a cut the writer was interrupted, with no figures and no
// source yet. Writer states the capture settled are kept.
MeetingTrackCaptureReceipt interruptedTrackFileReceipt(MeetingTrackCaptureReceipt receipt);
