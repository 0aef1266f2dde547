#pragma once

#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>

// The fixed orders of meeting records. Every sort is stable and, except the
// marker list its owner keeps in order, works on a copy: a stored segment
// list is never reordered. Pure; any thread.

// The reading order of segments: by start; at equal starts the far side (any
// remote speaker, named or not) before the microphone; then by end; then by
// the identifier's canonical text. Text and sentences never count. Times
// that are not numbers sort after every number and tie with each other, so
// a damaged segment cannot break the sort.
bool transcriptSegmentPrecedes(const TranscriptSegment& a, const TranscriptSegment& b);
QList<TranscriptSegment> sortedTranscriptSegments(QList<TranscriptSegment> segments);
// Positions into `segments`, ordered by the segments they point to.
QList<qsizetype> sortedTranscriptSegmentPositions(QList<qsizetype> positions,
                                                  const QList<TranscriptSegment>& segments);

// By timestamp, then the earlier creation first.
bool meetingMarkerPrecedes(const MeetingMarker& a, const MeetingMarker& b);
void sortMeetingMarkers(QList<MeetingMarker>& markers);

// By first sample, then last; rate and outcome do not count.
bool liveTranscriptionWindowPrecedes(const MeetingSessionJournal::LiveTranscriptionWindow& a,
                                     const MeetingSessionJournal::LiveTranscriptionWindow& b);
QList<MeetingSessionJournal::LiveTranscriptionWindow>
sortedLiveTranscriptionWindows(QList<MeetingSessionJournal::LiveTranscriptionWindow> windows);

// Interrupted sessions, oldest journal first.
bool interruptedSessionPrecedes(const MeetingSessionJournal& a, const MeetingSessionJournal& b);
// Any list of records that carry their session's `journal`.
template <typename Session>
QList<Session> sortedInterruptedSessions(QList<Session> sessions) {
    std::stable_sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
        return interruptedSessionPrecedes(a.journal, b.journal);
    });
    return sessions;
}

// Session folders by their standardised path, compared scalar by scalar
// after canonical composition, so canonically equivalent paths tie.
bool sessionFolderPrecedes(QStringView a, QStringView b);
QList<QString> sortedSessionFolders(QList<QString> folders);

// Text equality of the meeting records: canonically equivalent strings are
// equal (a precomposed "é" and "e" with a combining accent).
bool canonicallyEquivalent(QStringView a, QStringView b);
