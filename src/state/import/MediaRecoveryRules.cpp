/*
 * Decides whether a file may be given back to a note as its media, and builds the errors that
 * refuse it. The expected length comes from transcriptReferenceDuration, which falls back on
 * timestampedTranscriptEnd; relinkDurationFits compares it with a measured length for a yes or no,
 * and relinkDurationAssessment turns such a pair into a record. refuseIrregularFile stands apart,
 * as it opens the file itself. No state is kept between calls, and an unknown duration travels as
 * an empty optional, not as zero.
 */
#include "state/import/MediaRecoveryRules.h"

#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "import/AudioImportError.h"
#include "import/MediaDurationRules.h"
#include "library/record/Message.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "state/library/LibraryState.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

namespace mediarecovery {

namespace {

// Absent, NaN, infinite, zero and negative values all count as unusable. The presence test has to
// come first, since the other two dereference the optional.
bool isPositiveFinite(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0;
}

} // namespace

TranscriptMediaRecoveryError relinkAudioOnlyError() {
    return LibraryState::makeTranscriptMediaRecoveryError(1, "speaker_audio_relink_audio_only",
                                                          "Choose the original audio file for this transcript.");
}

TranscriptMediaRecoveryError relinkDurationMismatchError() {
    return LibraryState::makeTranscriptMediaRecoveryError(
        2, "speaker_audio_relink_duration_mismatch", "The selected audio duration does not match this transcript.");
}

TranscriptMediaRecoveryError relinkSaveFailedError() {
    return LibraryState::makeTranscriptMediaRecoveryError(3, "speaker_audio_relink_save_failed",
                                                          "Murmurscribe could not save the restored audio.");
}

TranscriptMediaRecoveryError videoRecoveryUnavailableError() {
    return LibraryState::makeTranscriptMediaRecoveryError(10, "speaker_video_recovery_unavailable",
                                                          "This transcript cannot restore audio from a video.");
}

TranscriptMediaRecoveryError videoRecoveryBusyError() {
    return LibraryState::makeTranscriptMediaRecoveryError(11, "speaker_video_recovery_busy",
                                                          "Murmurscribe is already restoring audio for this video.");
}

TranscriptMediaRecoveryError videoSourceMissingError() {
    return LibraryState::makeTranscriptMediaRecoveryError(
        12, "speaker_video_source_missing",
        "The original video cannot be opened. Locate it to restore the extracted audio.");
}

TranscriptMediaRecoveryError videoAudioInvalidError() {
    return LibraryState::makeTranscriptMediaRecoveryError(13, "speaker_video_audio_invalid",
                                                          "The restored audio could not be decoded.");
}

TranscriptMediaRecoveryError videoAudioSaveFailedError() {
    return LibraryState::makeTranscriptMediaRecoveryError(14, "speaker_video_audio_save_failed",
                                                          "Murmurscribe could not save the restored video audio.");
}

std::optional<double> timestampedTranscriptEnd(const QString& timestampedText) {
    // Stays empty until a line parses; the first segment then seeds the maximum through value_or.
    // Taking the maximum and not the last line matters when segments overlap: ends of 4, 9 and 7
    // seconds give 9.
    std::optional<double> end;
    for (const TimedText& segment : parseTimestampedLines(timestampedText))
        end = std::max(end.value_or(segment.endTime), segment.endTime);
    return end;
}

std::optional<double> transcriptReferenceDuration(const Message& note) {
    // A cached duration wins by being present, whatever its value. A cached 0 is returned as it
    // stands, without a look at the timestamps, and relinkDurationFits then treats it as no
    // reference.
    if (note.cachedAudioDuration())
        return note.cachedAudioDuration();
    if (note.timestampedText())
        return timestampedTranscriptEnd(*note.timestampedText());
    return std::nullopt;
}

bool relinkDurationFits(std::optional<double> reference, std::optional<double> measured) {
    // With nothing usable to compare against, even an unmeasured file passes. Given a reference of
    // 60, a missing, zero or NaN measurement is refused before durationsAgree is asked.
    if (!isPositiveFinite(reference))
        return true;
    return isPositiveFinite(measured) && durationsAgree(*reference, *measured);
}

std::optional<AudioImportDurationAssessment> relinkDurationAssessment(std::optional<double> reference,
                                                                      std::optional<double> measured) {
    // Only the measurement is checked here, because it is dereferenced below; the reference is
    // handed on even when absent.
    if (!measured)
        return std::nullopt;
    return assessImportDuration(reference, *measured);
}

int refuseIrregularFile(const QByteArray& path, FileOps& files) {
    const InspectedFile file = openForInspection(files, path);
    if (file.error != 0)
        return file.error;
    // Closed before the type test because that test leads to a throw, which would otherwise leave
    // the descriptor open. The test needs just what the inspection already stored in file.
    files.close(file.fd);
    if (!file.isRegularFile())
        throw AudioImportError(AudioImportError::Kind::sourceNotRegularFile);
    return 0;
}

} // namespace mediarecovery
