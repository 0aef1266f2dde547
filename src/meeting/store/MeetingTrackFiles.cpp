/*
 * Judges what a recorded track is worth after capture: it joins the capture's receipt with the
 * inspection of the file and settles the coverage. finalizeTrackCaptureReceipt does this for
 * tracks with a receipt, asking lostAudio whether a readable file lacks audio and somethingAt
 * whether an unreadable one exists at all. Receipts are also built for tracks that have none and
 * adjusted for interrupted ones. Two further functions measure how far live transcription reached
 * without a break and how many samples a WAV file holds. No state is kept between calls.
 */
#include "meeting/store/MeetingTrackFiles.h"

#include "core/FileOps.h"
#include "meeting/store/MeetingRecordOrdering.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>

namespace {

using Window = MeetingSessionJournal::LiveTranscriptionWindow;

// A pause of the capture this long means audio was lost, not a quiet room.
constexpr double kLostAudioSeconds = 5.0;
// How much shorter than its callbacks' span a file may decode: encoder
// priming and the last partial buffer, never a lost stretch.
constexpr double kSpanToleranceShare = 0.02;
// The floor and ceiling bound the 2% share: a 10 s span gives 0.2 s and is raised to 0.25 s, a 60
// s span gives 1.2 s, and a 3600 s span gives 72 s and is cut to 2 s.
constexpr double kSpanToleranceFloorSeconds = 0.25;
constexpr double kSpanToleranceCeilingSeconds = 2.0;
// The header a plain 16-bit mono WAV writer puts before its samples.
constexpr qint64 kPlainWavHeaderBytes = 44;
constexpr qint64 kPlainWavBytesPerSample = 2;

// Whether anything is at `path`; a call that fails for another reason than
// absence counts as something there, so an unreadable file reads invalid,
// never missing.
bool somethingAt(const QString& path, FileOps& ops) {
    // Kept in a variable because constData points into it and must stay valid during the stat
    // call.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (ops.stat(native.constData(), &info) == 0)
        return true;
    // ENOTDIR means that a parent in the path is no directory, so nothing can be there. Any other
    // error, such as EACCES, returns true. errno must be read before another call can change it.
    return errno != ENOENT && errno != ENOTDIR;
}

// True as soon as one sign of loss is found. The caller then reports the track incomplete, so
// doubtful evidence counts against the file.
bool lostAudio(const MeetingTrackTransportReceipt& transport, const MeetingAudioRecovery::Inspection& inspection,
               MeetingTrackWriterState writerState, bool fromRecoveryCopy) {
    if (!transport.firstCallbackOffsetSeconds || transport.callbackBufferCount < 1
        || transport.normalizedSampleCount < 1)
        return true;
    // Gaps are judged singly and not added up: two of 3 s pass, one of exactly 5 s does not.
    for (const MeetingTrackTransportReceipt::Gap& gap : transport.gapIntervals) {
        if (gap.endOffsetSeconds - gap.startOffsetSeconds >= kLostAudioSeconds)
            return true;
    }

    const std::optional<double>& first = transport.firstCallbackOffsetSeconds;
    const std::optional<double>& lastEnd = transport.lastCallbackEndOffsetSeconds;
    double span = 0;
    // The span stays 0 when the last end is unknown or lies before the first callback; the
    // comparison with the file's length then finds no loss.
    if (first && lastEnd && *lastEnd - *first >= 0)
        span = *lastEnd - *first;
    const double tolerance = span > 0 ? std::clamp(span * kSpanToleranceShare, kSpanToleranceFloorSeconds,
                                                   kSpanToleranceCeilingSeconds)
                                      : kSpanToleranceFloorSeconds;
    // With a 60 s span and 1.2 s of tolerance, a file of 58.7 s counts as short and one of 58.9 s
    // passes.
    if (span > inspection.duration + tolerance)
        return true;

    const std::optional<double>& session = transport.sessionDurationAtCheckpointSeconds;
    // Looks for audio missing at either edge, which neither the gaps nor the span can show. In a
    // 60 s session whose last callback ended at 54 s the tail is 6 s, so audio was lost. Without a
    // last end the whole session counts as tail. Offsets outside the session are clamped to 0.
    if (session && std::isfinite(*session) && *session > 0) {
        const double head = first ? std::max(*first, 0.0) : *session;
        const double tail = lastEnd ? std::max(*session - *lastEnd, 0.0) : *session;
        if (head >= kLostAudioSeconds || tail >= kLostAudioSeconds)
            return true;
    }

    // A primary file needs a finished writer that dropped nothing. The recovery copy is spared
    // this test, but must have a session length to be measured against.
    const bool writerWhole = writerState == MeetingTrackWriterState::finished && transport.writerDroppedBufferCount == 0;
    if (!fromRecoveryCopy && !writerWhole)
        return true;
    // Without the session's length nothing tells how much of the meeting the
    // crash-safe copy holds.
    if (!session && (!writerWhole || fromRecoveryCopy))
        return true;
    return false;
}

} // namespace

// Returns a completed copy: the file record is rebuilt from the inspection and the coverage
// decided anew, while the transport and acoustic facts stay as captured.
MeetingTrackCaptureReceipt finalizeTrackCaptureReceipt(const MeetingTrackCaptureReceipt& receipt,
                                                       const std::optional<QString>& trackFile,
                                                       const std::optional<MeetingAudioRecovery::Inspection>& inspection,
                                                       MeetingTrackRecoverySource source, FileOps& ops) {
    const bool fromRecoveryCopy = source == MeetingTrackRecoverySource::systemRecoveryPCM;
    MeetingTrackCaptureReceipt completed = receipt;
    MeetingTrackFileReceipt facts;
    // This build keeps the capture's word on its writer beside the file
    // facts; it counts only where no file facts were recorded yet.
    facts.writerState = receipt.file               ? receipt.file->writerState
                        : receipt.captureWriterState ? *receipt.captureWriterState
                                                     : MeetingTrackWriterState::notStarted;
    if (inspection) {
        facts.byteCount = inspection->byteCount;
        facts.decodedSampleFrameCount = inspection->frameCount;
        facts.decodedSampleRate = inspection->sampleRate;
        facts.decodedDurationSeconds = inspection->duration;
        facts.recoverySource =
            fromRecoveryCopy ? MeetingTrackRecoverySource::systemRecoveryPCM : MeetingTrackRecoverySource::primary;
    } else {
        facts.recoverySource = MeetingTrackRecoverySource::none;
    }
    // Replaces the earlier file record as a whole; only its writer state survives, so decoded
    // facts of a previous inspection do not linger when the file can no longer be read.
    completed.file = facts;

    // The order matters: an unrequested or unavailable track stays unavailable even if a file was
    // inspected. Next, no inspection gives invalid or missing, depending on whether something is
    // at the path. Only a readable file is tested for lost audio.
    if (!receipt.requested || receipt.coverage == MeetingTrackCoverage::unavailable)
        completed.coverage = MeetingTrackCoverage::unavailable;
    else if (!inspection)
        completed.coverage = trackFile && somethingAt(*trackFile, ops) ? MeetingTrackCoverage::invalid
                                                                         : MeetingTrackCoverage::missing;
    else if (lostAudio(receipt.transport, *inspection, facts.writerState, fromRecoveryCopy))
        completed.coverage = MeetingTrackCoverage::incomplete;
    else
        completed.coverage = fromRecoveryCopy ? MeetingTrackCoverage::recovered : MeetingTrackCoverage::complete;
    return completed;
}

// Measures the unbroken stretch from sample 0. At 16000 Hz the windows 0–16000, 16000–48000 and
// 64000–80000 give 48000 / 16000 = 3 s; the third begins after a hole and does not count.
double liveTranscriptionCoverageSeconds(const QList<Window>& windows) {
    const QList<Window> sorted = sortedLiveTranscriptionWindows(windows);
    if (sorted.isEmpty())
        return 0;
    const Window& first = sorted.front();
    // The first window supplies the rate used as divisor below, so it must be valid before
    // anything is computed.
    if (first.sampleRate <= 0 || first.startSample < 0 || first.startSample >= first.endSample)
        return 0;
    if (first.startSample != 0 || first.terminal == Window::Terminal::failed)
        return 0;
    qint64 coveredEnd = first.endSample;
    for (qsizetype index = 1; index < sorted.size(); ++index) {
        const Window& window = sorted[index];
        // Overlapping or touching windows extend the stretch. A hole, a failed window or a
        // different rate ends it for good, even if later windows are sound.
        if (window.sampleRate <= 0 || window.sampleRate != first.sampleRate || window.startSample < 0
            || window.startSample >= window.endSample || window.startSample > coveredEnd
            || window.terminal == Window::Terminal::failed)
            break;
        // A window may lie wholly inside the covered part, and its smaller end must not move the
        // stretch back.
        coveredEnd = std::max(coveredEnd, window.endSample);
    }
    return double(coveredEnd) / first.sampleRate;
}

qint64 trackReportWavSampleCount(const QString& path, qint64 byteCount, FileOps& ops) {
    // The count read from the file itself is preferred; the size is used only when that gives
    // none.
    if (const std::optional<qint64> frames = wavFileSampleFrameCount(path, ops))
        return *frames;
    // A file shorter than the header would otherwise give a negative count.
    if (byteCount < kPlainWavHeaderBytes)
        return 0;
    // 32044 bytes give (32044 - 44) / 2 = 16000 samples; an odd last byte is dropped by the
    // integer division.
    return (byteCount - kPlainWavHeaderBytes) / kPlainWavBytesPerSample;
}

// Builds a receipt from the file alone. With no callback facts to compare against, lostAudio is
// not consulted and the coverage stays legacyUnknown, however good the file looks.
MeetingTrackCaptureReceipt legacyTrackCaptureReceipt(const std::optional<QString>& sourceDisplayName,
                                                     const std::optional<MeetingAudioRecovery::Inspection>& inspection,
                                                     MeetingTrackRecoverySource source) {
    MeetingTrackCaptureReceipt receipt;
    receipt.requested = true;
    receipt.sourceDisplayName = sourceDisplayName;
    receipt.transport = MeetingTrackTransportReceipt::empty();
    receipt.acoustic = MeetingTrackAcousticReceipt{};
    receipt.coverage = MeetingTrackCoverage::legacyUnknown;
    MeetingTrackFileReceipt file;
    if (inspection) {
        // A readable file does not show that its writer finished, so the state claims no more than
        // an interrupted one.
        file.writerState = MeetingTrackWriterState::interrupted;
        file.byteCount = inspection->byteCount;
        file.decodedSampleFrameCount = inspection->frameCount;
        file.decodedSampleRate = inspection->sampleRate;
        file.decodedDurationSeconds = inspection->duration;
        file.recoverySource = source;
    } else {
        file.writerState = MeetingTrackWriterState::failed;
        file.recoverySource = MeetingTrackRecoverySource::none;
    }
    receipt.file = file;
    return receipt;
}

MeetingTrackCaptureReceipt interruptedTrackFileReceipt(MeetingTrackCaptureReceipt receipt) {
    // Only an absent record or one still marked as writing is replaced, dropping its decoded
    // facts; a finished or failed state is kept. The receipt is a by-value copy, and its coverage
    // is left as it was.
    if (!receipt.file || receipt.file->writerState == MeetingTrackWriterState::writing) {
        MeetingTrackFileReceipt file;
        file.writerState = MeetingTrackWriterState::interrupted;
        file.recoverySource = MeetingTrackRecoverySource::none;
        receipt.file = file;
    }
    return receipt;
}
