/*
 * Wraps a meeting store so that its durable steps are announced on standard output, and writes
 * track files that announce their synced size in the same way. In both, the work is done first and
 * the line is printed after it, so a parent that kills the child can treat each line it read as
 * the least that must be on disk. The remaining store calls pass straight through. The capture
 * receipts are plain values computed from the tick counts.
 */
#include "MeetingChildRecording.h"

#include "MeetingChildLibrary.h"

#include "core/FileOps.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by both ways of writing a journal, so the parent parses one form of line.
void sayJournalWritten(const MeetingSessionJournal& journal) {
    say("journal " + rawText(journal.lifecycle).toUtf8() + ' ' + MeetingStoredDates::text(journal.updatedAt).toUtf8());
}

} // namespace

std::optional<QString> ReportingMeetingStore::createSessionFolder(const QString& name, const QDateTime& date,
                                                                  const std::optional<QUuid>& sessionID) {
    return m_inner.createSessionFolder(name, date, sessionID);
}

// If the inner save throws, the line is not printed, so no unsaved manifest is reported.
void ReportingMeetingStore::saveManifest(const MeetingTranscript& transcript, const QString& folder) {
    m_inner.saveManifest(transcript, folder);
    QByteArray ids;
    // Ids are joined by commas without spaces, which keeps them one field: two segments print as
    // "manifest a,b". An empty transcript prints "-", so the field is still there.
    for (const TranscriptSegment& segment : transcript.segments)
        ids += (ids.isEmpty() ? "" : ",") + segment.id.toByteArray(QUuid::WithoutBraces);
    say("manifest " + (ids.isEmpty() ? QByteArray("-") : ids));
}

MeetingTranscript ReportingMeetingStore::loadManifest(const QString& folder, const QUuid& expectedSessionID) {
    return m_inner.loadManifest(folder, expectedSessionID);
}

std::int64_t ReportingMeetingStore::nextPathGeneration(const QString& folder) {
    return m_inner.nextPathGeneration(folder);
}

bool ReportingMeetingStore::performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                                           std::int64_t generation) {
    const bool written = m_inner.performIfCurrentPathGeneration(journal, folder, generation);
    // False means this journal was not written, so reporting it would promise the parent a state
    // the disk may not hold.
    if (written)
        sayJournalWritten(journal);
    return written;
}

// There is no result to check here: returning without an exception counts as written.
void ReportingMeetingStore::writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) {
    m_inner.writeSessionJournal(journal, folder);
    sayJournalWritten(journal);
}

void ReportingMeetingStore::insertActiveCaptureSession(const QUuid& id) {
    m_inner.insertActiveCaptureSession(id);
}

void ReportingMeetingStore::removeActiveCaptureSession(const QUuid& id) {
    m_inner.removeActiveCaptureSession(id);
}

bool ReportingMeetingStore::isActiveCaptureSession(const QUuid& id) const {
    return m_inner.isActiveCaptureSession(id);
}

void ReportingMeetingStore::insertWriterPendingSession(const QUuid& id) {
    m_inner.insertWriterPendingSession(id);
}

void ReportingMeetingStore::removeWriterPendingSession(const QUuid& id) {
    m_inner.removeWriterPendingSession(id);
}

bool ReportingMeetingStore::isWriterPendingSession(const QUuid& id) const {
    return m_inner.isWriterPendingSession(id);
}

MeetingSessionStore::PendingMicrophoneReattachResult
ReportingMeetingStore::reattachPendingMicrophoneTrack(const QString& folder) {
    const PendingMicrophoneReattachResult result = m_inner.reattachPendingMicrophoneTrack(folder);
    // Printed whatever the result was, not just when a track was attached.
    say("reattach " + rawText(result).toUtf8());
    return result;
}

// The fields add up to 44 bytes, with the samples following directly after.
QByteArray growingWavHeader(ChildWavFormat format) {
    const bool floats = format == ChildWavFormat::float32;
    const quint16 bytesPerSample = floats ? 4 : 2;
    QByteArray header;
    // Appends the value's bytes as they lie in memory, which matches WAV's little-endian fields on
    // a little-endian machine.
    const auto put32 = [&](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    header += "RIFF";
    put32(0xFFFFFFFF);
    header += "WAVEfmt ";
    put32(16);
    // The format tag is 3 for IEEE float and 1 for integer PCM; it has to agree with the sample
    // width below.
    put16(floats ? 3 : 1);
    put16(1);
    put32(16000);
    // Bytes per second for one channel: 32000 for 16-bit samples, 64000 for float. The next two
    // fields are the bytes per frame, 2 or 4, and the bits per sample, 16 or 32.
    put32(16000u * bytesPerSample);
    put16(bytesPerSample);
    put16(quint16(bytesPerSample * 8));
    header += "data";
    put32(0xFFFFFFFF);
    return header;
}

ChildTrackFile::ChildTrackFile(FileOps& ops, const QString& path, const QByteArray& header)
    : m_ops(ops), m_name(QFileInfo(path).fileName().toUtf8()) {
    // O_TRUNC empties a file left at this path, so m_bytes, counting from zero, matches the file's
    // size.
    m_fd = m_ops.open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0)
        ::_exit(5);
    // The header takes the same path as the audio, so it is synced and reported as the first
    // "flushed" line.
    append(header);
}

ChildTrackFile::~ChildTrackFile() {
    if (m_fd >= 0)
        m_ops.close(m_fd);
}

void ChildTrackFile::append(const QByteArray& bytes) {
    // A short write is treated as a failure and not continued. The fsync has to succeed before the
    // count grows, since the parent compares the reported size with the file after a kill.
    if (m_ops.write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || m_ops.fsync(m_fd) != 0)
        ::_exit(6);
    m_bytes += bytes.size();
    // Reports the running total, not the chunk: a 44-byte header followed by 3200 bytes of audio
    // prints 44, then 3244.
    say("flushed " + m_name + ' ' + QByteArray::number(m_bytes));
}

// The duration is taken as given and not derived from the ticks, so the caller has to keep them in
// agreement. Ten ticks of 1600 samples make 16000 samples, one second at 16 kHz.
MeetingCaptureTrackReceipts wholeCaptureReceipts(qint64 ticks, qint64 samplesPerTick, double duration,
                                                 bool hasMicrophone, MeetingTrackWriterState microphoneWriter) {
    MeetingTrackCaptureReceipt system = MeetingTrackCaptureReceipt::planned(QStringLiteral("Zoom"));
    system.transport.firstCallbackOffsetSeconds = 0;
    system.transport.lastCallbackEndOffsetSeconds = duration;
    system.transport.sessionDurationAtCheckpointSeconds = duration;
    system.transport.callbackBufferCount = ticks;
    system.transport.normalizedSampleCount = ticks * samplesPerTick;
    system.transport.writerAcceptedBufferCount = ticks;
    MeetingCaptureTrackReceipts receipts{system, std::nullopt};
    if (hasMicrophone) {
        // Copied after the system's transport figures are filled in, so both tracks report the
        // same counts and offsets. Only the display name and the writer state differ; without a
        // microphone, microphoneWriter is ignored.
        MeetingTrackCaptureReceipt microphone = system;
        microphone.sourceDisplayName.reset();
        microphone.captureWriterState = microphoneWriter;
        receipts.microphone = microphone;
    }
    return receipts;
}
