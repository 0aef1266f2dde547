// The store's side of the live transcript's reserve: made when a session is
// journaled as recording, written when a live manifest save fails, emptied
// once a manifest holds its lines, read back by the recovery and removed
// with the session's commit.

#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingLiveTranscriptReserve.h"

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kReserveTag = u"MeetingStorage";

QString reserveSessionText(const QUuid& sessionID) {
    return StoredJson::uuidText(sessionID);
}

} // namespace

// Answers true once for a folder and false from then on, so a problem that returns with every
// journal write or failed save is logged a single time. A failed create and a reserve found absent
// at write time share this set: whichever is logged first silences the other. The method takes
// m_reserveLock itself, so it is called with that lock released.
bool MeetingTranscriptStorage::firstReserveProblem(const QString& folder) {
    std::lock_guard lock(m_reserveLock);
    const QString key = MeetingPathGenerations::standardisedFolder(folder);
    if (m_reserveProblemFolders.contains(key))
        return false;
    m_reserveProblemFolders.insert(key);
    return true;
}

// Acts on two lifecycles only: messageCommitted removes the reserve and recording makes one. Any
// other lifecycle leaves it on disk, where restoreReservedLines can still read it.
void MeetingTranscriptStorage::settleLiveTranscriptReserve(const MeetingSessionJournal& journal,
                                                           const QString& folder) {
    const QString key = MeetingPathGenerations::standardisedFolder(folder);
    if (journal.lifecycle == MeetingSessionJournal::Lifecycle::messageCommitted) {
        // The note stands on the manifest; nothing is left to keep.
        MeetingLiveTranscriptReserve::remove(folder, m_services.files);
        std::lock_guard lock(m_reserveLock);
        m_reservedFolders.remove(key);
        return;
    }
    if (journal.lifecycle != MeetingSessionJournal::Lifecycle::recording)
        return;
    {
        // Held just for the lookup: the scope ends before the file work, and the catch below
        // reaches firstReserveProblem, which locks the same mutex.
        std::lock_guard lock(m_reserveLock);
        if (m_reservedFolders.contains(key))
            return;
    }
    try {
        MeetingLiveTranscriptReserve::create(folder, m_services.files);
    } catch (const std::exception&) {
        // Tried again with the next journal write; told once.
        if (firstReserveProblem(folder))
            logLine(kReserveTag, u"No reserve for the live transcript of session "_s +
                                     reserveSessionText(journal.sessionID) + u": "_s +
                                     errorLogValue(std::current_exception()));
        return;
    }
    // The folder is noted only after create has succeeded. After a failure the key stays absent,
    // which is what lets the next recording journal try again.
    std::lock_guard lock(m_reserveLock);
    m_reservedFolders.insert(key);
}

void MeetingTranscriptStorage::keepUnsavedLinesInReserve(const MeetingTranscript& transcript, const QString& folder) {
    // The cached transcript of the session is the base the unsaved lines are worked out against;
    // with no cache entry a null base is passed.
    const auto saved = m_cache.constFind(transcript.sessionID);
    const MeetingUnsavedLines lines =
        MeetingUnsavedLines::of(transcript, saved == m_cache.cend() ? nullptr : &*saved);
    const QString session = reserveSessionText(transcript.sessionID);
    MeetingLiveTranscriptReserve::Written written;
    try {
        written = MeetingLiveTranscriptReserve::write(folder, lines, m_services.files);
    } catch (const std::exception&) {
        // Logged at each failure, unlike an absent reserve, which is told once per folder.
        logLine(kReserveTag, u"Could not write the reserve of session "_s + session + u": "_s +
                                 errorLogValue(std::current_exception()));
        return;
    }
    switch (written.outcome) {
    case MeetingLiveTranscriptReserve::WriteOutcome::noReserve:
        if (firstReserveProblem(folder))
            logLine(kReserveTag, u"Session "_s + session + u" has no reserve: its unsaved lines are kept in memory only"_s);
        return;
    // The reserve already holds these lines, so repeated failed saves add no log line.
    case MeetingLiveTranscriptReserve::WriteOutcome::unchanged:
        return;
    case MeetingLiveTranscriptReserve::WriteOutcome::written:
        break;
    }
    // What was kept is a prefix of lines.segments, so keptSegments must not exceed its size. With
    // 10 unsaved segments and 7 kept, the microphone's share is counted among the first 7 and the
    // log adds that 3 later ones do not fit.
    const auto microphone = std::count_if(lines.segments.cbegin(), lines.segments.cbegin() + written.keptSegments,
                                          [](const TranscriptSegment& segment) { return segment.speaker.isMe(); });
    QString line = u"Reserve of session "_s + session + u" holds "_s + QString::number(written.keptSegments) +
                   u" line(s) the manifest lacks ("_s + QString::number(microphone) + u" of the microphone)"_s;
    if (written.keptSegments < lines.segments.size())
        line += u"; "_s + QString::number(lines.segments.size() - written.keptSegments) + u" later one(s) do not fit"_s;
    logLine(kReserveTag, line);
}

void MeetingTranscriptStorage::emptyLiveTranscriptReserve(const QUuid& sessionID, const QString& folder) {
    if (!MeetingLiveTranscriptReserve::holdsLines(folder, m_services.files))
        return;
    try {
        // An empty record is written instead of removing the reserve: the folder stays in
        // m_reservedFolders, so settleLiveTranscriptReserve would not create a new one for the
        // next failed save.
        MeetingLiveTranscriptReserve::write(folder, MeetingUnsavedLines{sessionID, {}, {}}, m_services.files);
    } catch (const std::exception&) {
        // Its lines are in the manifest as well; left there, they would bring
        // back at a recovery what a later change took out.
        logLine(kReserveTag, u"Could not empty the reserve of session "_s + reserveSessionText(sessionID) + u": "_s +
                                 errorLogValue(std::current_exception()));
    }
}

// Changes the transcript in memory only. When makeRecoverableSession builds a new transcript it
// calls this before saveManifest, so the restored lines reach the manifest; for a loaded manifest
// it runs after the load.
void MeetingTranscriptStorage::restoreReservedLines(MeetingTranscript& transcript, const QString& folder) {
    const std::optional<MeetingUnsavedLines> kept = MeetingLiveTranscriptReserve::read(folder, m_services.files);
    // A reserve that names another session is ignored, so its lines cannot end up in this
    // transcript.
    if (!kept || kept->isEmpty() || kept->sessionID != transcript.sessionID)
        return;
    const qsizetype restored = kept->applyTo(transcript);
    logLine(kReserveTag, u"Restored "_s + QString::number(restored) + u" line(s) of session "_s +
                             reserveSessionText(transcript.sessionID) + u" from its reserve"_s);
}
