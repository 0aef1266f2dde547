/*
 * Runs the library's two retention jobs: moving notes older than the chosen period to the Recycle
 * Bin, and deleting audio files above a size limit while their notes stay. The first is started by
 * timers and runs as a coroutine, so the state or this object can disappear while it waits. The
 * second runs straight through: it scans the notes, drops files that other notes still use,
 * detaches the audio, saves the index and only then removes files. A removal that fails gives its
 * notes their references back, followed by a second save. Both jobs work on the note list held by
 * the attached state.
 */
#include "state/library/housekeeping/LibraryHousekeeping.h"

#include "state/VirevidState.h"
#include "core/FileOps.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageMediaAttachmentSnapshot.h"
#include "library/record/NoteMediaReferences.h"
#include "state/library/LibraryMediaReferences.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/PermanentDeletion.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/media/MediaFileOperations.h"
#include "library/storage/media/MediaOwnership.h"
#include "state/library/LibraryState.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QCoro/QCoroTask>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kBytesPerMegabyte = 1'048'576;
constexpr std::chrono::hours kAutoDeleteInterval{24};

constexpr LocalizedPluralText kDeletedOversizedStatus{
    "LibraryHousekeeping", "Deleted %1 oversized audio files",
    "Status text after the storage clean-up removed large audio files; %n is the number of files",
    "Deleted %n oversized audio file", "Deleted %n oversized audio files"};

// The cutoff in seconds since 1970: now minus the period in calendar terms of
// the local time, clamped to the end of a shorter month (31 March minus one
// month is the last day of February). None for `never`.
std::optional<QDateTime> autoDeleteCutoff(VirevidState::AutoDeletePeriod period, double nowSeconds) {
    // Local time matters here, because the day, month and year steps below follow the local
    // calendar rather than fixed numbers of seconds.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(std::llround(nowSeconds * 1000.0), Qt::LocalTime);
    switch (period) {
    case VirevidState::AutoDeletePeriod::never:
        return std::nullopt;
    case VirevidState::AutoDeletePeriod::oneWeek:
        return now.addDays(-7);
    case VirevidState::AutoDeletePeriod::oneMonth:
        return now.addMonths(-1);
    case VirevidState::AutoDeletePeriod::threeMonths:
        return now.addMonths(-3);
    case VirevidState::AutoDeletePeriod::sixMonths:
        return now.addMonths(-6);
    case VirevidState::AutoDeletePeriod::oneYear:
        return now.addYears(-1);
    }
    // Reached only by a value outside the enumerators. The invalid date makes the caller log the
    // failure and end the run without moving a note.
    return QDateTime();
}

// A date as the log has always shown it: UTC date, time and offset.
QString logDate(const QDateTime& date) {
    // The offset is fixed text, which is right only because the date is converted to UTC first.
    return date.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" +0000"_s;
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Nobody awaits this task, so nothing may escape it.
QCoro::Task<> runDetachedAutoDelete(LibraryHousekeeping* housekeeping) {
    // An exception from the awaited run is rethrown at the co_await, so this block catches
    // failures from before and after its suspensions. The handlers must not touch the pointer,
    // since the object may be gone by then.
    try {
        co_await housekeeping->runAutoDelete();
    } catch (const std::exception& error) {
        logLine(u"LibraryHousekeeping", u"event=auto-delete-error detail=%1"_s.arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"LibraryHousekeeping", u"event=auto-delete-error"_s);
    }
}

// What is needed to undo one detachment. It has to be filled before the note's audio reference is
// cleared.
struct DetachedAudio {
    LibraryHousekeeping::CleanupCandidate candidate;
    MessageMediaAttachmentSnapshot snapshot;
    // The stored reference as it was, so a restore writes back the same text.
    std::optional<QString> storedAudioReference;
};

// Undoes a detachment in memory only; the caller still has to refresh the index caches and, where
// the detached form was already saved, save again. The stored text is set after the URL, so it
// replaces whatever text setting the URL left behind.
void restoreAudio(const DetachedAudio& detached, const Clock& clock) {
    Message& note = *detached.candidate.message;
    const std::optional<QString> stored = detached.storedAudioReference;
    detached.snapshot.restore(note, [&clock, &stored](Message& message, const std::optional<QUrl>& url, bool) {
        setAudioFileURL(message, url, false, clock);
        message.setAudioFileURLString(stored);
    });
}

} // namespace

LibraryHousekeeping::LibraryHousekeeping(LibraryContext context, LibraryRecycleBin& recycleBin,
                                         PermanentDeletion& deletion)
    : m_context(context), m_recycleBin(recycleBin), m_deletion(deletion) {}

LibraryHousekeeping::~LibraryHousekeeping() = default;

void LibraryHousekeeping::scheduleAutoDelete() {
    // The state is the timers' context: once it is gone neither fires.
    m_firstRun = m_context.timers.singleShot(std::chrono::milliseconds(0), &m_context.state, [this] {
        startAutoDeleteRun();
    });
    m_dailyRun = m_context.timers.repeating(kAutoDeleteInterval, &m_context.state, [this] {
        startAutoDeleteRun();
    });
}

// The returned task is dropped on purpose. A QCoro task starts at once and carries on without an
// owner, so this call returns at the run's first suspension.
void LibraryHousekeeping::startAutoDeleteRun() {
    runDetachedAutoDelete(this);
}

// Expired Recycle Bin notes are purged even when auto-delete is switched off. The setting and the
// period are read after that wait, so a change made during the purge already counts.
QCoro::Task<void> LibraryHousekeeping::runAutoDelete() {
    // Both guards are taken before the first suspension. After each co_await they must be checked
    // before the state or a member is used again.
    const QPointer<VirevidState> state(&m_context.state);
    const std::weak_ptr<const bool> alive = m_alive;

    co_await m_deletion.purgeExpiredRecycleBinNotes();
    if (!state || alive.expired())
        co_return;

    if (!state->isAutoDeleteEnabled())
        co_return;
    const VirevidState::AutoDeletePeriod period = state->autoDeletePeriod();
    if (period == VirevidState::AutoDeletePeriod::never)
        co_return;
    const std::optional<QDateTime> cutoff = autoDeleteCutoff(period, m_context.clock.nowSeconds());
    if (!cutoff || !cutoff->isValid()) {
        logLine(u"Failed to calculate cutoff date");
        co_return;
    }
    logLine(u"Auto-deleting messages older than "_s + logDate(*cutoff));

    // Creation times are compared in seconds, and strictly. With a period of one week, no clock
    // change in between and now at 1,000,000, the cutoff is 395,200: a note created at exactly
    // 395,200 stays, one from 395,199 goes.
    const double cutoffSeconds = static_cast<double>(cutoff->toMSecsSinceEpoch()) / 1000.0;
    QList<std::shared_ptr<Message>> candidates;
    // The notes are gathered first, so no iteration over the state's list is open while the move
    // is awaited.
    for (const std::shared_ptr<Message>& note : state->messages()) {
        if (!note->isDeleted() && note->createdAt() < cutoffSeconds)
            candidates.append(note);
    }
    // Counted before the list is moved away, because the log line below still needs the number.
    const qsizetype count = candidates.size();
    QCoro::Task<bool> moving = m_recycleBin.moveToRecycleBinAwaited(std::move(candidates));
    // The await stands first in the condition, so the guards are evaluated after the coroutine
    // resumes, not before.
    if (co_await std::move(moving) && state && !alive.expired())
        logLine(u"Moved %1 old messages to Recycle Bin"_s.arg(count));
}

// Returns the bytes freed. With the setting off it returns 0 and leaves the last recorded figure
// alone; every other way out records its result, even a zero.
qint64 LibraryHousekeeping::cleanupOversizedAudioFiles(qint64 limitMB) {
    VirevidState& state = m_context.state;
    if (!state.isDeleteOversizedFilesEnabled())
        return 0;
    // Recorded in megabytes with the fraction kept: 1,572,864 freed bytes become 1.5.
    const auto finish = [&state](qint64 freed) {
        state.setLastClearedStorage(static_cast<double>(freed) / static_cast<double>(kBytesPerMegabyte));
        return freed;
    };

    logLine(u"Checking audio files for size > %1 MB"_s.arg(limitMB));
    // The limit itself is still allowed: for 100 MB the bound is 104,857,600 bytes, and only a
    // file of at least one byte more is a candidate.
    const qint64 byteLimit = limitMB * kBytesPerMegabyte;
    const TranscriptStorageEnvironment& environment = m_context.storage.environment();

    QList<CleanupCandidate> found;
    QSet<QUuid> seen;
    for (const std::shared_ptr<Message>& note : state.messages()) {
        if (note->isDeleted() || note->sourceType() == MessageSourceType::meeting ||
            m_deletion.isMessageActivelyOwned(note->id()) || seen.contains(note->id()))
            continue;
        const std::optional<QUrl> audio = audioFileURL(*note);
        if (!audio)
            continue;
        const QString path = mediaPathOf(*audio);
        if (path.isEmpty())
            continue;
        // Anything outside the library's media folders is never deleted.
        const std::optional<QString> owned = m_context.storage.ownedMediaURL(path, note->sourceType());
        if (!owned)
            continue;
        struct stat info {};
        // A file that cannot be examined costs only its own note the check; the scan goes on.
        if (environment.fileOps.stat(QFile::encodeName(*owned).constData(), &info) != 0) {
            const StorageFailure failure = mediaFileFailure(u"stat"_s, *owned, errno, environment.homePath);
            logLine(u"Error checking audio file size: "_s + failure.description);
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        const qint64 size = static_cast<qint64>(info.st_size);
        if (size > byteLimit) {
            logLine(u"Found oversized audio file: %1, size: %2 MB"_s.arg(fileName(*owned)).arg(size / kBytesPerMegabyte));
            // Keeps the path the storage answered, not the note's own reference. The sharing
            // check, the outcome table and the check before removal all compare this exact text.
            found.append({note, *owned, size});
            seen.insert(note->id());
        }
    }
    const QList<CleanupCandidate> candidates = withoutSharedFiles(found);
    if (candidates.isEmpty())
        return finish(0);

    // The index holds the detached notes before any file goes, so a crash in
    // between leaves unreferenced files, never a note pointing at a lost one.
    QList<DetachedAudio> detached;
    detached.reserve(candidates.size());
    for (const CleanupCandidate& candidate : candidates) {
        Message& note = *candidate.message;
        // Snapshot and stored text must be taken before the next call clears the reference, or
        // there would be nothing to restore.
        detached.append({candidate, MessageMediaAttachmentSnapshot::take(note, NoteMediaReferences::standard()),
                         note.audioFileURLString()});
        setAudioFileURL(note, std::nullopt, false, m_context.clock);
        note.setAudioRemovalReason(TranscriptAudioRemovalReason::automaticRetention);
    }
    state.refreshMessageIndexCaches();
    // No file has been touched yet, so undoing the change in memory is enough when the save fails.
    if (!state.library().saveMessages()) {
        for (const DetachedAudio& entry : std::as_const(detached))
            restoreAudio(entry, m_context.clock);
        state.refreshMessageIndexCaches();
        logLine(u"Cancelled oversized audio cleanup because the message index could not be saved");
        return finish(0);
    }

    // Notes sharing one file are detached together and the file goes once.
    QHash<QString, std::optional<StorageFailure>> outcomes;
    qint64 deletedCount = 0;
    qint64 freed = 0;
    bool restoredAny = false;
    for (const DetachedAudio& entry : std::as_const(detached)) {
        const CleanupCandidate& candidate = entry.candidate;
        if (!outcomes.contains(candidate.audioURL)) {
            std::optional<StorageFailure> failure;
            // Asked again right before the removal: only a file still directly
            // inside a media folder of the library is removed.
            const std::optional<OwnedMediaFile> owned =
                m_context.storage.ownedMediaFile(candidate.audioURL, candidate.message->sourceType());
            // A file that no longer resolves to the path found in the scan is refused and treated
            // like a failed removal.
            if (!owned || owned->url != candidate.audioURL) {
                StorageFailure refused;
                refused.domain = u"file"_s;
                refused.code = u"not_owned"_s;
                refused.description = u"not_owned "_s + fileName(candidate.audioURL);
                failure = refused;
            } else {
                failure = removeFromVerifiedFolder(owned->rootURL, fileName(owned->url), environment.fileOps,
                                                   environment.homePath);
            }
            outcomes.insert(candidate.audioURL, failure);
            if (failure) {
                logLine(u"Could not remove oversized audio %1: %2"_s.arg(fileName(candidate.audioURL),
                                                                        failure->description));
            } else {
                ++deletedCount;
                freed += candidate.fileSize;
            }
        }
        // Outside the block above, so that each note sharing a file that could not be removed gets
        // its reference back, not just the first.
        if (outcomes.value(candidate.audioURL)) {
            restoreAudio(entry, m_context.clock);
            restoredAny = true;
        }
    }

    // The index saved earlier holds these notes without audio, so the restored references have to
    // be written again.
    if (restoredAny) {
        state.refreshMessageIndexCaches();
        if (!state.library().saveMessages())
            logLine(u"Could not persist restored media references after cleanup failures");
    }
    if (deletedCount > 0) {
        logLine(u"Deleted %1 oversized audio files, freed %2 MB"_s.arg(deletedCount).arg(freed / kBytesPerMegabyte));
        m_context.work.updateStatusText(kDeletedOversizedStatus.text(deletedCount));
    }
    return finish(freed);
}

// Drops candidates whose file is also referred to by a note that is not being detached. If two
// candidates share a file, both stay; if a meeting note refers to it too, both are dropped and the
// file is kept.
QList<LibraryHousekeeping::CleanupCandidate>
LibraryHousekeeping::withoutSharedFiles(const QList<CleanupCandidate>& candidates) const {
    if (candidates.isEmpty())
        return candidates;
    // Compared by object, not by id: a second note carrying the same id still counts as another
    // user of the file.
    QSet<const Message*> detaching;
    for (const CleanupCandidate& candidate : candidates)
        detaching.insert(candidate.message.get());
    QList<std::shared_ptr<Message>> others;
    for (const std::shared_ptr<Message>& note : m_context.state.messages()) {
        if (!detaching.contains(note.get()))
            others.append(note);
    }
    FileOps& ops = m_context.storage.environment().fileOps;
    QSet<QString> referenced;
    // References are resolved first so that they can be compared with the candidates' paths as
    // text.
    for (const QString& path : collectReferencedMedia(others, m_context.storage).paths) {
        if (const std::optional<QString> resolved = resolvedMediaPath(path, ops))
            referenced.insert(*resolved);
    }
    QList<CleanupCandidate> kept;
    for (const CleanupCandidate& candidate : candidates) {
        if (referenced.contains(candidate.audioURL)) {
            logLine(u"Keeping oversized audio %1: another note refers to it"_s.arg(fileName(candidate.audioURL)));
            continue;
        }
        kept.append(candidate);
    }
    return kept;
}
