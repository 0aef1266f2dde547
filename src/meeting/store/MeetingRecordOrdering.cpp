/*
 * Holds the comparison functions for segments, markers, live windows, interrupted sessions and
 * folder paths, and the sorts built on them. Each sort hands its comparison to std::stable_sort,
 * so records that tie keep the order they came in. Times in seconds go through a pair of helpers
 * that give NaN a fixed place, and paths are normalised before they are compared.
 */
#include "meeting/store/MeetingRecordOrdering.h"

#include <QByteArray>

#include <cmath>
#include <cstring>

namespace {

// Numbers ascending, then every NaN, all NaNs tied: a strict weak order even
// for damaged times.
bool orderedTimeBefore(double a, double b) {
    // With a plain < a NaN would tie with 1 and with 2 although those two differ, and
    // std::stable_sort requires ties to be transitive. Here 2, NaN, 1 sorts as 1, 2, NaN.
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

bool orderedTimesTie(double a, double b) {
    return !orderedTimeBefore(a, b) && !orderedTimeBefore(b, a);
}

// The canonical text of a UUID orders as its 16 bytes do.
int orderedIdentifierCompare(const QUuid& a, const QUuid& b) {
    const QByteArray left = a.toRfc4122();
    const QByteArray right = b.toRfc4122();
    // memcmp compares unsigned bytes, so 0x80 comes after 0x7f, just as the hex digits do.
    return std::memcmp(left.constData(), right.constData(), 16);
}

} // namespace

bool transcriptSegmentPrecedes(const TranscriptSegment& a, const TranscriptSegment& b) {
    if (!orderedTimesTie(a.startTime, b.startTime))
        return orderedTimeBefore(a.startTime, b.startTime);
    // If exactly one of the two is the microphone, a goes first when b is that one. Two different
    // remote speakers are not told apart here and go on to the end time.
    if (a.speaker.isMe() != b.speaker.isMe())
        return b.speaker.isMe();
    if (!orderedTimesTie(a.endTime, b.endTime))
        return orderedTimeBefore(a.endTime, b.endTime);
    return orderedIdentifierCompare(a.id, b.id) < 0;
}

QList<TranscriptSegment> sortedTranscriptSegments(QList<TranscriptSegment> segments) {
    std::stable_sort(segments.begin(), segments.end(), transcriptSegmentPrecedes);
    return segments;
}

QList<qsizetype> sortedTranscriptSegmentPositions(QList<qsizetype> positions,
                                                  const QList<TranscriptSegment>& segments) {
    // The positions are used as indexes without a check, so each must lie within segments.
    std::stable_sort(positions.begin(), positions.end(), [&segments](qsizetype a, qsizetype b) {
        return transcriptSegmentPrecedes(segments[a], segments[b]);
    });
    return positions;
}

bool meetingMarkerPrecedes(const MeetingMarker& a, const MeetingMarker& b) {
    if (!orderedTimesTie(a.timestamp, b.timestamp))
        return orderedTimeBefore(a.timestamp, b.timestamp);
    return a.createdAt < b.createdAt;
}

void sortMeetingMarkers(QList<MeetingMarker>& markers) {
    std::stable_sort(markers.begin(), markers.end(), meetingMarkerPrecedes);
}

bool liveTranscriptionWindowPrecedes(const MeetingSessionJournal::LiveTranscriptionWindow& a,
                                     const MeetingSessionJournal::LiveTranscriptionWindow& b) {
    if (a.startSample != b.startSample)
        return a.startSample < b.startSample;
    return a.endSample < b.endSample;
}

QList<MeetingSessionJournal::LiveTranscriptionWindow>
sortedLiveTranscriptionWindows(QList<MeetingSessionJournal::LiveTranscriptionWindow> windows) {
    std::stable_sort(windows.begin(), windows.end(), liveTranscriptionWindowPrecedes);
    return windows;
}

bool interruptedSessionPrecedes(const MeetingSessionJournal& a, const MeetingSessionJournal& b) {
    return a.createdAt < b.createdAt;
}

bool sessionFolderPrecedes(QStringView a, QStringView b) {
    // UTF-16 order puts U+E000…U+FFFF after the supplementary planes;
    // comparing scalars does not.
    const QList<uint> left = a.toString().normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.toString().normalized(QString::NormalizationForm_C).toUcs4();
    // A path that is a prefix of another comes first, so a parent folder precedes what is inside
    // it.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QList<QString> sortedSessionFolders(QList<QString> folders) {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return sessionFolderPrecedes(a, b); });
    return folders;
}

bool canonicallyEquivalent(QStringView a, QStringView b) {
    // Equal code units are already canonically equal, so the normalised copies are built only for
    // strings that differ.
    if (a == b)
        return true;
    return a.toString().normalized(QString::NormalizationForm_C) ==
           b.toString().normalized(QString::NormalizationForm_C);
}
