#pragma once

#include "library/receipts/AudioImportDurationAssessment.h"
#include "state/TranscriptMediaRecoveryError.h"

#include <QByteArray>
#include <QString>

#include <optional>

class FileOps;
class Message;

// The rules of giving a note its media back, apart from the flows that
// apply them. Pure unless said otherwise; any thread.
namespace mediarecovery {

// The refusals of the relink and the restore.
TranscriptMediaRecoveryError relinkAudioOnlyError();        // 1
TranscriptMediaRecoveryError relinkDurationMismatchError(); // 2
TranscriptMediaRecoveryError relinkSaveFailedError();       // 3
TranscriptMediaRecoveryError videoRecoveryUnavailableError(); // 10
TranscriptMediaRecoveryError videoRecoveryBusyError();      // 11
TranscriptMediaRecoveryError videoSourceMissingError();     // 12
TranscriptMediaRecoveryError videoAudioInvalidError();      // 13
TranscriptMediaRecoveryError videoAudioSaveFailedError();   // 14

// The largest end time of the timed lines of a timestamped transcript, in
// seconds; none when no line reads as a timed segment.
std::optional<double> timestampedTranscriptEnd(const QString& timestampedText);

// How long the note's media should be: its cached duration, else the end of
// its timestamped transcript; none when it has neither.
std::optional<double> transcriptReferenceDuration(const Message& note);

// Whether a chosen file of `measured` seconds may replace the note's audio:
// always without a usable (finite, positive) reference, else only a measured
// duration that agrees with it (durationsAgree).
bool relinkDurationFits(std::optional<double> reference, std::optional<double> measured);

// The one-sided judgement recorded with a relinked copy: none when nothing
// was measured, else as an import's decode is judged against its source.
std::optional<AudioImportDurationAssessment> relinkDurationAssessment(std::optional<double> reference,
                                                                      std::optional<double> measured);

// A file chosen by the user must be a regular file before anything reads
// it: a FIFO would hang a probe or a copy, a device such as /dev/zero never
// ends. Opens the name's bytes without blocking and asks fstat. Throws
// AudioImportError (the staging's "not a regular file") for anything else
// that opens; returns the open's errno when it does not open (0 when the
// file is regular), so the caller's next step reports a missing file its
// own way.
int refuseIrregularFile(const QByteArray& path, FileOps& files);

} // namespace mediarecovery
