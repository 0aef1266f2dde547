#include "state/library/recycle/PermanentDeletion.h"

#include "state/VirevidState.h"
#include "state/library/FirstNoteWithID.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "library/record/Message.h"
#include "state/library/LibraryMediaReferences.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/media/MediaOwnership.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Who owns what in the note list, taken once before any note is judged.
struct OwnershipInventory {
    // Meeting session id → the number of meeting notes that name it.
    QHash<QUuid, int> sessionOwners;
    // Owned media path → the number of notes that own it.
    QHash<QString, int> mediaOwners;
    // Media of undecodable rows, standardised and resolved: a file one of
    // them names counts as owned by another note.
    QSet<QString> quarantinedPaths;
};

QSet<QString> quarantinedMediaPaths(const TranscriptStorage& storage) {
    QSet<QString> paths;
    FileOps& ops = storage.environment().fileOps;
    for (const QString& path : storage.quarantinedMediaReferences().paths) {
        paths.insert(QDir::cleanPath(path));
        if (const std::optional<QString> resolved = resolvedMediaPath(path, ops))
            paths.insert(*resolved);
    }
    return paths;
}

OwnershipInventory takeInventory(const QList<std::shared_ptr<Message>>& messages, const TranscriptStorage& storage) {
    OwnershipInventory inventory;
    for (const std::shared_ptr<Message>& note : messages) {
        if (note->sourceType() == MessageSourceType::meeting) {
            if (note->meetingSessionID())
                ++inventory.sessionOwners[*note->meetingSessionID()];
            continue;
        }
        for (const OwnedMediaFile& file : ownedMediaFiles(*note, storage))
            ++inventory.mediaOwners[file.url];
    }
    inventory.quarantinedPaths = quarantinedMediaPaths(storage);
    return inventory;
}

// Two rows with one ID cannot be told apart by a marker or by the index
// write, which goes by ID: such notes are never deleted for good.
bool hasSeveralRowsWithID(const QList<std::shared_ptr<Message>>& messages, const QUuid& id) {
    return std::count_if(messages.cbegin(), messages.cend(),
                         [&id](const std::shared_ptr<Message>& note) { return note->id() == id; }) > 1;
}

bool existsOnDisk(const QString& path, FileOps& ops) {
    struct stat info {};
    return ops.lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The session's discard marker is durably on disk for a meeting note that
// alone names its session; none when anything is missing.
std::optional<MeetingSessionDeletionPlan> commitMeetingDeletion(const Message& note,
                                                                const OwnershipInventory& inventory,
                                                                MeetingLibraryServices& meetings) {
    const std::optional<QUuid>& session = note.meetingSessionID();
    if (!session || inventory.sessionOwners.value(*session) != 1)
        return std::nullopt;
    std::optional<MeetingSessionDeletionPlan> plan = meetings.makeDeletionPlan(note);
    // A plan for another note or session would remove what this note does not own.
    if (!plan || plan->messageID != note.id() || plan->sessionID != *session)
        return std::nullopt;
    if (!meetings.commitDiscardMarker(*plan))
        return std::nullopt;
    return plan;
}

QList<std::shared_ptr<Message>> withoutNotes(const QList<std::shared_ptr<Message>>& messages,
                                             const QSet<QUuid>& ids) {
    QList<std::shared_ptr<Message>> remaining;
    remaining.reserve(messages.size());
    for (const std::shared_ptr<Message>& note : messages) {
        if (!ids.contains(note->id()))
            remaining.append(note);
    }
    return remaining;
}

// The notes a deletion took out, put back into the list as it stands now:
// each after the nearest note that preceded it then and is still listed
// (first when none is), so what changed in the list meanwhile stays. None
// when the list was replaced meanwhile (no note it kept is listed any more).
std::optional<QList<std::shared_ptr<Message>>> withNotesPutBack(const QList<std::shared_ptr<Message>>& current,
                                                                const QList<std::shared_ptr<Message>>& previous,
                                                                const QSet<QUuid>& removedIDs) {
    QSet<const Message*> listed;
    QSet<QUuid> listedIDs;
    listed.reserve(current.size());
    for (const std::shared_ptr<Message>& note : current) {
        listed.insert(note.get());
        listedIDs.insert(note->id());
    }
    QList<std::shared_ptr<Message>> leading;
    QHash<const Message*, QList<std::shared_ptr<Message>>> following;
    const Message* anchor = nullptr;
    bool keptAny = false;
    bool keptListed = false;
    for (const std::shared_ptr<Message>& note : previous) {
        if (!removedIDs.contains(note->id())) {
            keptAny = true;
            if (listed.contains(note.get())) {
                anchor = note.get();
                keptListed = true;
            }
            continue;
        }
        // Listed again by another way meanwhile: that one stays alone.
        if (listedIDs.contains(note->id()))
            continue;
        (anchor ? following[anchor] : leading).append(note);
    }
    if (keptAny && !keptListed)
        return std::nullopt;
    QList<std::shared_ptr<Message>> restored = leading;
    restored.reserve(current.size() + removedIDs.size());
    for (const std::shared_ptr<Message>& note : current) {
        restored.append(note);
        const auto after = following.constFind(note.get());
        if (after != following.cend())
            restored.append(*after);
    }
    return restored;
}

bool attemptCleanupStep(const std::function<bool()>& step) {
    try {
        return step();
    } catch (const std::exception& error) {
        logLine(u"Permanent deletion clean-up step failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"Permanent deletion clean-up step failed"_s);
    }
    return false;
}

// Runs on a pool thread: it touches nothing but what the plans and markers name.
QSet<QUuid> removeCommittedMedia(TranscriptStorage& storage, MeetingLibraryServices& meetings,
                                 const QList<MeetingSessionDeletionPlan>& plans,
                                 const QList<PendingMediaDeletionRecord>& markers) {
    QSet<QUuid> failed;
    for (const MeetingSessionDeletionPlan& plan : plans) {
        if (!attemptCleanupStep([&] { return meetings.executeDeletionPlan(plan); }))
            failed.insert(plan.messageID);
    }
    for (const PendingMediaDeletionRecord& marker : markers) {
        if (!attemptCleanupStep([&] { return storage.completePendingMediaDeletion(marker); }))
            failed.insert(marker.messageID);
    }
    return failed;
}

// The markers on disk, as the store lists them, except that a marker that
// cannot be read or whose file name is not its note's is logged and left
// alone: the store completes a deletion from the file named after the note,
// so such a marker would take a note out of the index and leave its files.
QList<PendingMediaDeletionRecord> replayableMediaMarkers(TranscriptStorage& storage) {
    const std::optional<QString> folder = storage.pendingMediaDeletionDirectory(false);
    if (!folder)
        return {};
    const QStringList names =
        QDir(*folder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<PendingMediaDeletionRecord> markers;
    for (const QString& name : names) {
        if (name.startsWith(u'.'))
            continue;
        std::optional<PendingMediaDeletionRecord> marker = storage.readPendingMediaDeletionMarker(*folder + u'/' + name);
        if (!marker) {
            logLine(u"Permanent media deletion replay skipped an unreadable marker: "_s + name);
            continue;
        }
        if (name != pendingMediaDeletionMarkerFileName(marker->messageID)) {
            logLine(u"Permanent media deletion replay quarantined: marker file name does not match its Message: "_s +
                    name);
            continue;
        }
        markers.append(std::move(*marker));
    }
    return markers;
}

} // namespace

PermanentDeletion::PermanentDeletion(LibraryContext context) : m_context(context) {}

bool PermanentDeletion::isMessageActivelyOwned(const QUuid& id) const {
    const VirevidState& state = m_context.state;
    if (const std::shared_ptr<Message>& transcribing = state.currentTranscribingMessage();
        transcribing && transcribing->id() == id)
        return true;
    if (state.currentlyPlayingMessageID() == id)
        return true;
    if (state.activeVideoImportIDs().contains(id) || state.mediaImport().activeVideoAudioRecoveryIDs.contains(id) ||
        state.mediaImport().activeAudioImportIDs.contains(id))
        return true;
    if (m_context.work.diarizationActiveMessageID() == id)
        return true;
    return m_context.meetings.reTranscribingMessageIDs().contains(id);
}

QCoro::Task<PermanentDeletionReport> PermanentDeletion::permanentlyDeleteNotes(
    QList<std::shared_ptr<Message>> notes) {
    VirevidState& state = m_context.state;
    TranscriptStorage& storage = m_context.storage;
    MeetingLibraryServices& meetings = m_context.meetings;
    PermanentDeletionReport report;

    QList<std::shared_ptr<Message>> candidates;
    QSet<QUuid> seen;
    for (const std::shared_ptr<Message>& note : std::as_const(notes)) {
        if (!note || seen.contains(note->id()))
            continue;
        seen.insert(note->id());
        if (note->isDeleted())
            candidates.append(note);
    }
    if (candidates.isEmpty())
        co_return report;

    // Everything from here to the save runs in one stretch on the GUI
    // thread, so the list cannot change under the checks.
    const OwnershipInventory inventory = takeInventory(state.messages(), storage);
    FileOps& ops = storage.environment().fileOps;
    QSet<QUuid> acceptedIDs;
    QList<MeetingSessionDeletionPlan> plans;
    QList<PendingMediaDeletionRecord> markers;
    QSet<QUuid> committedIDs;
    for (const std::shared_ptr<Message>& candidate : std::as_const(candidates)) {
        const QUuid id = candidate->id();
        // The list's own note is judged: only it reaches the index.
        const std::shared_ptr<Message> note = firstNoteWithID(state.messages(), id);
        if (!note || !note->isDeleted()) {
            report.refusedIDs.insert(id);
            continue;
        }
        if (hasSeveralRowsWithID(state.messages(), id)) {
            logLine(u"Refusing permanent deletion because more than one note has the same ID"_s);
            report.refusedIDs.insert(id);
            continue;
        }
        if (state.currentlyPlayingMessageID() == id)
            m_context.work.stopPlayback();
        if (isMessageActivelyOwned(id)) {
            logLine(u"Refusing permanent deletion while the item still has an active owner"_s);
            report.refusedIDs.insert(id);
            continue;
        }
        if (note->sourceType() == MessageSourceType::meeting) {
            const std::optional<MeetingSessionDeletionPlan> plan = commitMeetingDeletion(*note, inventory, meetings);
            if (!plan) {
                logLine(u"Refusing permanent meeting deletion without a durable ownership marker"_s);
                report.refusedIDs.insert(id);
                continue;
            }
            plans.append(*plan);
            committedIDs.insert(id);
            acceptedIDs.insert(id);
            continue;
        }
        const QList<OwnedMediaFile> owned = ownedMediaFiles(*note, storage);
        const bool shared = std::any_of(owned.cbegin(), owned.cend(), [&](const OwnedMediaFile& file) {
            return inventory.mediaOwners.value(file.url) > 1 || inventory.quarantinedPaths.contains(file.url);
        });
        if (shared) {
            logLine(u"Refusing permanent deletion because media has multiple Message owners"_s);
            report.refusedIDs.insert(id);
            continue;
        }
        QList<OwnedMediaFile> existing;
        for (const OwnedMediaFile& file : owned) {
            if (existsOnDisk(file.url, ops))
                existing.append(file);
        }
        if (!existing.isEmpty()) {
            // The writer logs why it could not write the marker.
            const std::optional<PendingMediaDeletionRecord> marker =
                storage.recordPendingMediaDeletion(id, note->sourceType(), existing);
            if (!marker) {
                report.refusedIDs.insert(id);
                continue;
            }
            markers.append(*marker);
            committedIDs.insert(id);
        }
        acceptedIDs.insert(id);
    }
    if (acceptedIDs.isEmpty())
        co_return report;

    const QList<std::shared_ptr<Message>> previous = state.messages();
    state.setMessages(withoutNotes(previous, acceptedIDs));
    state.refreshMessageIndexCaches();
    QPointer<VirevidState> alive(&state);
    QCoro::Task<bool> saving = state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!alive)
        co_return report;
    if (!saved) {
        // The list may have moved on while the save was awaited: only the
        // notes this deletion took out go back, next to where they were.
        // The markers stay: the replay takes the committed notes out at the
        // next load.
        if (const std::optional<QList<std::shared_ptr<Message>>> restored =
                withNotesPutBack(alive->messages(), previous, acceptedIDs)) {
            alive->setMessages(*restored);
            alive->refreshMessageIndexCaches();
        }
        logLine(u"Permanent deletion deferred because messages.json could not be saved"_s);
        for (const QUuid& id : std::as_const(acceptedIDs))
            (committedIDs.contains(id) ? report.cleanupPendingIDs : report.refusedIDs).insert(id);
        co_return report;
    }

    for (const MeetingSessionDeletionPlan& plan : std::as_const(plans))
        meetings.removeFromCache(plan.sessionID);
    report.deletedIDs = acceptedIDs;
    if (!plans.isEmpty() || !markers.isEmpty())
        report.cleanupPendingIDs = co_await removeCommittedMediaOffThread(storage, meetings, std::move(plans),
                                                                          std::move(markers));
    co_return report;
}

QCoro::Task<QSet<QUuid>> PermanentDeletion::removeCommittedMediaOffThread(TranscriptStorage& storageRef,
                                                                          MeetingLibraryServices& meetingsRef,
                                                                          QList<MeetingSessionDeletionPlan> plans,
                                                                          QList<PendingMediaDeletionRecord> markers) {
    auto outcome = std::make_shared<OneShotResult<QSet<QUuid>>>();
    TranscriptStorage* storage = &storageRef;
    MeetingLibraryServices* meetings = &meetingsRef;
    std::function<void()> job = [outcome, storage, meetings, plans = std::move(plans), markers = std::move(markers)] {
        outcome->resolve(removeCommittedMedia(*storage, *meetings, plans, markers));
    };
    QThreadPool::globalInstance()->start(std::move(job));
    // Nothing of this object is used once the removal is done, so the
    // caller may be gone by then.
    QObject anchor;
    co_return co_await outcome->wait(anchor);
}

QCoro::Task<PermanentDeletionOutcome> PermanentDeletion::permanentlyDeleteFromRecycleBin(QUuid id) {
    QList<std::shared_ptr<Message>> notes;
    for (const std::shared_ptr<Message>& note : m_context.state.messages()) {
        if (note->id() == id && note->isDeleted())
            notes.append(note);
    }
    const PermanentDeletionReport report = co_await permanentlyDeleteNotes(std::move(notes));
    if (report.cleanupPendingIDs.contains(id))
        co_return PermanentDeletionOutcome::cleanupPending;
    co_return report.deletedIDs.contains(id) ? PermanentDeletionOutcome::deleted : PermanentDeletionOutcome::unchanged;
}

QCoro::Task<PermanentDeletionOutcome> PermanentDeletion::emptyRecycleBin() {
    QList<std::shared_ptr<Message>> bin = LibraryRecycleBin(m_context).recycleBinMessages();
    const qsizetype passed = bin.size();
    const PermanentDeletionReport report = co_await permanentlyDeleteNotes(std::move(bin));
    if (!report.cleanupPendingIDs.isEmpty())
        co_return PermanentDeletionOutcome::cleanupPending;
    if (!report.refusedIDs.isEmpty())
        co_return PermanentDeletionOutcome::unchanged;
    co_return report.deletedIDs.size() == passed ? PermanentDeletionOutcome::deleted
                                                 : PermanentDeletionOutcome::unchanged;
}

QCoro::Task<void> PermanentDeletion::purgeExpiredRecycleBinNotes() {
    VirevidState& state = m_context.state;
    const double now = m_context.clock.nowSeconds();
    // Calendar days in local time: across a change to or from summer time 30
    // days are not 30 × 24 hours.
    const QDateTime cutoffTime = QDateTime::fromMSecsSinceEpoch(std::llround(now * 1000.0)).addDays(-kRecycleBinRetentionDays);
    const double cutoff = cutoffTime.isValid() ? static_cast<double>(cutoffTime.toMSecsSinceEpoch()) / 1000.0
                                               : std::numeric_limits<double>::lowest();

    const QList<std::shared_ptr<Message>> bin = LibraryRecycleBin(m_context).recycleBinMessages();
    bool stamped = false;
    for (const std::shared_ptr<Message>& note : bin) {
        if (!note->deletedAt()) {
            note->setDeletedAt(now);
            stamped = true;
        }
    }
    if (stamped) {
        state.refreshMessageIndexCaches();
        // A failed save only postpones the expiry: the stamp reaches the index with the next save.
        QPointer<VirevidState> alive(&state);
        QCoro::Task<bool> saving = state.library().saveMessagesInBackground();
        co_await std::move(saving);
        if (!alive)
            co_return;
    }

    QList<std::shared_ptr<Message>> expired;
    for (const std::shared_ptr<Message>& note : bin) {
        if (note->deletedAt().value_or(now) < cutoff)
            expired.append(note);
    }
    if (expired.isEmpty())
        co_return;
    // Refused notes stay in the bin and are tried again at the next run.
    co_await permanentlyDeleteNotes(std::move(expired));
}

void PermanentDeletion::replayPendingPermanentDeletions() {
    VirevidState& state = m_context.state;
    TranscriptStorage& storage = m_context.storage;
    MeetingLibraryServices& meetings = m_context.meetings;

    const QList<PendingMediaDeletionRecord> markers = replayableMediaMarkers(storage);
    const QList<MeetingSessionDeletionPlan> plans = meetings.pendingDeletionPlans();
    if (markers.isEmpty() && plans.isEmpty())
        return;

    const QList<std::shared_ptr<Message>>& messages = state.messages();
    const QSet<QString> quarantinedPaths = quarantinedMediaPaths(storage);
    QSet<QUuid> remove;
    QList<PendingMediaDeletionRecord> acceptedMarkers;
    QList<MeetingSessionDeletionPlan> acceptedPlans;

    for (const PendingMediaDeletionRecord& marker : markers) {
        const std::optional<MessageSourceType> source = messageSourceTypeFromRaw(marker.sourceTypeRawValue);
        if (!source || *source == MessageSourceType::meeting)
            continue;
        QSet<QString> paths;
        for (const PendingMediaDeletionFile& file : marker.files)
            paths.insert(file.path);
        bool ownedElsewhere = std::any_of(paths.cbegin(), paths.cend(),
                                          [&](const QString& path) { return quarantinedPaths.contains(path); });
        for (qsizetype i = 0; !ownedElsewhere && i < messages.size(); ++i) {
            const Message& other = *messages[i];
            if (other.id() == marker.messageID)
                continue;
            for (const OwnedMediaFile& file : ownedMediaFiles(other, storage)) {
                if (paths.contains(file.url)) {
                    ownedElsewhere = true;
                    break;
                }
            }
        }
        if (ownedElsewhere) {
            logLine(u"Permanent media deletion replay quarantined: another Message owns the file"_s);
            continue;
        }
        if (hasSeveralRowsWithID(messages, marker.messageID)) {
            logLine(u"Permanent media deletion replay quarantined: more than one Message has the ID"_s);
            continue;
        }
        if (const std::shared_ptr<Message> note = firstNoteWithID(messages, marker.messageID)) {
            if (note->sourceType() != *source) {
                logLine(u"Permanent media deletion replay quarantined: Message type mismatch"_s);
                continue;
            }
            // Deletions start only from the bin; a live note under a marker
            // came back some other way and must not be lost.
            if (!note->isDeleted()) {
                logLine(u"Permanent media deletion replay quarantined: Message is not in the Recycle Bin"_s);
                continue;
            }
            remove.insert(note->id());
        }
        acceptedMarkers.append(marker);
    }

    for (const MeetingSessionDeletionPlan& plan : plans) {
        const bool conflict = std::any_of(messages.cbegin(), messages.cend(), [&](const std::shared_ptr<Message>& note) {
            return note->sourceType() == MessageSourceType::meeting && note->meetingSessionID() == plan.sessionID &&
                   note->id() != plan.messageID;
        });
        if (conflict) {
            logLine(u"Permanent Meeting deletion replay quarantined: session identity conflict"_s);
            continue;
        }
        if (hasSeveralRowsWithID(messages, plan.messageID)) {
            logLine(u"Permanent Meeting deletion replay quarantined: more than one Message has the ID"_s);
            continue;
        }
        if (const std::shared_ptr<Message> note = firstNoteWithID(messages, plan.messageID)) {
            if (note->sourceType() != MessageSourceType::meeting || note->meetingSessionID() != plan.sessionID) {
                logLine(u"Permanent Meeting deletion replay quarantined: Message identity mismatch"_s);
                continue;
            }
            if (!note->isDeleted()) {
                logLine(u"Permanent Meeting deletion replay quarantined: Message is not in the Recycle Bin"_s);
                continue;
            }
            remove.insert(note->id());
        }
        acceptedPlans.append(plan);
    }

    if (!remove.isEmpty()) {
        const QList<std::shared_ptr<Message>> previous = messages;
        state.setMessages(withoutNotes(previous, remove));
        state.refreshMessageIndexCaches();
        if (!state.library().saveMessages()) {
            state.setMessages(previous);
            state.refreshMessageIndexCaches();
            logLine(u"Permanent deletion replay deferred: messages.json could not be saved"_s);
            return;
        }
    }

    int pending = 0;
    for (const MeetingSessionDeletionPlan& plan : std::as_const(acceptedPlans)) {
        meetings.removeFromCache(plan.sessionID);
        if (!attemptCleanupStep([&] { return meetings.executeDeletionPlan(plan); }))
            ++pending;
    }
    for (const PendingMediaDeletionRecord& marker : std::as_const(acceptedMarkers)) {
        if (!attemptCleanupStep([&] { return storage.completePendingMediaDeletion(marker); }))
            ++pending;
    }
    logLine(u"Permanent deletion replay completed: removed=%1, cleanupPending=%2"_s.arg(remove.size()).arg(pending));
}
