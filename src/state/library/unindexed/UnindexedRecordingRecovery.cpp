/*
 * Finds recordings in the library folders that no note refers to and adds a note for each. The GUI
 * thread gathers stored references, pending deletions and folders into a snapshot, a pool thread
 * scans the disk against it, and the result comes back to the GUI thread to be checked again,
 * since the list may have changed meanwhile. A generation number and an in-flight flag in the
 * shared library state tie the steps together: one scan runs at a time, and a cancelled scan's
 * result is dropped. New notes stay in the list only if the index could be saved.
 */
#include "state/library/unindexed/UnindexedRecordingRecovery.h"

#include "state/VirevidState.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FreedHeap.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageCreation.h"
#include "library/record/NoteMediaReferences.h"
#include "library/media/AudioFileProbe.h"
#include "library/media/MeetingTrackInspection.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/location/LibraryPaths.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <sys/stat.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRecordingPrefix = u"output_"_s;

// The prefix must match in exact case, the extension in either case. Only the last dot splits off
// the extension, so "output_<id>.tmp.wav" leaves 40 characters after the prefix and is refused.
bool hasRecordingName(const QFileInfo& entry) {
    const QString base = entry.completeBaseName();
    if (!base.startsWith(kRecordingPrefix))
        return false;
    // A view into base, so base has to stay a named local for as long as rest is used.
    const QStringView rest = QStringView(base).mid(kRecordingPrefix.size());
    // The bare 36-character form only; QUuid would also take braces.
    if (rest.size() != 36 || QUuid::fromString(rest).isNull())
        return false;
    const QString extension = entry.suffix().toLower();
    return extension == u"wav"_s || extension == u"m4a"_s;
}

// The folder is dropped and case ignored: "/a/Output_X.WAV" and "/b/output_x.wav" share the key
// "output_x.wav".
QString filenameKey(const QString& path) {
    return QFileInfo(path).fileName().toLower();
}

// No URL and an empty path both give nullopt, so an empty string never enters the set of note
// paths.
std::optional<QString> notePath(const Message& note) {
    const std::optional<QUrl> url = audioFileURL(note);
    if (!url)
        return std::nullopt;
    const QString path = mediaPathOf(*url);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// Flattens the files of all markers into one list. It is read when a scan starts and again at the
// commit, so a deletion marked in between still counts.
QList<QString> pendingDeletionPaths(TranscriptStorage& storage) {
    QList<QString> paths;
    for (const PendingMediaDeletionRecord& record : storage.pendingMediaDeletionRecords())
        for (const PendingMediaDeletionFile& file : record.files)
            paths.append(file.path);
    return paths;
}

// 12 s and 500000000 ns give 12.5.
double secondsOf(const struct timespec& time) {
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Runs the scan at low priority and hands its result to the GUI thread.
class ScanJob final : public QRunnable {
public:
    ScanJob(UnindexedRecordingRecovery::ScanInput input, FileOps& ops, const AudioFileProbe& probe,
            std::stop_token stop, QPointer<UnindexedRecordingRecovery> recovery, QPointer<VirevidState> state,
            quint64 generation)
        : m_input(std::move(input)), m_ops(ops), m_probe(probe), m_stop(std::move(stop)),
          m_recovery(std::move(recovery)), m_state(std::move(state)), m_generation(generation) {}

    void run() override {
        QThread* thread = QThread::currentThread();
        const QThread::Priority previous = thread->priority();
        thread->setPriority(QThread::LowPriority);
        // The exchange moves the snapshot into a temporary that dies at the end of this statement,
        // so its memory is already free when the heap is given back below.
        QList<UnindexedRecordingCandidate> candidates =
            UnindexedRecordingRecovery::scanUnindexedRecordings(std::exchange(m_input, {}), m_ops, m_probe, m_stop);
        // Every note's paths, a few tens of megabytes in a large library.
        giveBackFreedHeap();
        // A pool thread starts as InheritPriority, which cannot be set back.
        thread->setPriority(previous == QThread::InheritPriority ? QThread::NormalPriority : previous);
        // Without an application object there is no event loop to post to. After a stop request
        // the empty list means "cancelled", not "nothing found", so it is not delivered.
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr || m_stop.stop_requested())
            return;
        // The pointers are only read on the GUI thread, where both objects live.
        QMetaObject::invokeMethod(
            application,
            [recovery = m_recovery, state = m_state, candidates = std::move(candidates),
             generation = m_generation] {
                if (recovery && state)
                    recovery->commitUnindexedRecordings(candidates, generation);
            },
            Qt::QueuedConnection);
    }

private:
    // Given up once the scan has read it.
    UnindexedRecordingRecovery::ScanInput m_input;
    // Held by reference: both objects must outlive run(), because a stop request does not wait for
    // the scan to end.
    FileOps& m_ops;
    const AudioFileProbe& m_probe;
    const std::stop_token m_stop;
    const QPointer<UnindexedRecordingRecovery> m_recovery;
    const QPointer<VirevidState> m_state;
    const quint64 m_generation;
};

} // namespace

QSet<QString> lowercasedFilenameSet(const QList<QString>& paths) {
    QSet<QString> keys;
    for (const QString& path : paths)
        keys.insert(filenameKey(path));
    return keys;
}

UnindexedRecordingRecovery::UnindexedRecordingRecovery(LibraryContext context, const AudioFileProbe& probe,
                                                       QObject* parent)
    : QObject(parent), m_context(context), m_probe(probe) {}

// Asks a running scan to stop but does not wait for it. A result already queued finds its QPointer
// null and does nothing.
UnindexedRecordingRecovery::~UnindexedRecordingRecovery() {
    if (m_scanStop)
        m_scanStop->request_stop();
}

// Pausing, stopping and shortcut recordings count too, as a recorder may still own a file in those
// states. Asked before a scan starts and again before its result is used.
bool UnindexedRecordingRecovery::recordingRuns() const {
    const VirevidState& state = m_context.state;
    return state.isRecording() || state.isRecordingPaused() || state.isRecordingPauseTransitionInProgress()
        || state.recording().recordingStopInProgress || state.voiceTyping().shortcutRecordingInProgress
        || state.voiceTyping().fnKeyRecordingStarted;
}

void UnindexedRecordingRecovery::recoverUnindexedRecordings() {
    VirevidState& state = m_context.state;
    TranscriptStorage& storage = m_context.storage;
    if (recordingRuns() || state.library().unindexedRecoveryInFlight || !storage.baseDirectoryURL())
        return;
    // Stays set until the commit or a cancel clears it; until then further calls return at the
    // check above.
    state.library().unindexedRecoveryInFlight = true;
    const quint64 generation = ++state.library().unindexedRecoveryGeneration;

    // The scan must not touch the notes or the storage from its thread, so all it needs is copied
    // here. The stored URL strings go over as they are, and the slower resolving is left to the
    // scan.
    ScanInput input;
    input.referencedAudioURLStrings.reserve(state.messages().size());
    for (const std::shared_ptr<Message>& note : state.messages())
        if (const std::optional<QString>& stored = note->audioFileURLString())
            input.referencedAudioURLStrings.append(*stored);
    input.locations = LegacyMediaLocations::current();
    for (const QString& path : storage.quarantinedMediaReferences().paths)
        input.referencedPaths.append(path);
    input.pendingDeletionPaths = pendingDeletionPaths(storage);
    // The order matters when both folders reach the same file: it is found twice, and the commit
    // keeps the first, so fnQuick wins over recorded.
    for (const MessageSourceType source : {MessageSourceType::fnQuick, MessageSourceType::recorded})
        if (const std::optional<QString> folder = storage.libraryStorageDirectory(source))
            input.folders.append({source, *folder});
    input.now = m_context.clock.nowSeconds();

    m_scanStop = std::make_unique<std::stop_source>();
    // The token shares ownership of the stop state, so it stays usable after m_scanStop is reset.
    QThreadPool::globalInstance()->start(new ScanJob(std::move(input), storage.environment().fileOps, m_probe,
                                                     m_scanStop->get_token(), QPointer(this), QPointer(&state),
                                                     generation));
}

void UnindexedRecordingRecovery::cancelUnindexedRecovery() {
    VirevidState& state = m_context.state;
    // Drops a result that is already queued: a scan started as generation 5 finds 6 at its commit
    // and returns.
    ++state.library().unindexedRecoveryGeneration;
    if (m_scanStop) {
        // The request has to come before the reset; once the source is gone, nothing could tell
        // the running scan to stop.
        m_scanStop->request_stop();
        m_scanStop.reset();
    }
    state.library().unindexedRecoveryTask.reset();
    state.library().unindexedRecoveryInFlight = false;
}

// Works from its arguments alone, so it can run on any thread. The stop token is checked before
// each path and file, and a stop gives an empty list, never a partial one.
QList<UnindexedRecordingCandidate> UnindexedRecordingRecovery::scanUnindexedRecordings(const ScanInput& input,
                                                                                       FileOps& ops,
                                                                                       const AudioFileProbe& probe,
                                                                                       std::stop_token stop) {
    QList<QString> referencedPaths = input.referencedPaths;
    for (const QString& stored : input.referencedAudioURLStrings) {
        if (stop.stop_requested())
            return {};
        if (const QString path = mediaPathOf(resolveStoredMediaURL(stored, input.locations)); !path.isEmpty())
            referencedPaths.append(path);
    }
    // Resolved paths catch a file that is stored under one spelling and listed under another, such
    // as through a link. The filename keys below also catch a note whose stored folder no longer
    // matches. As the names carry a UUID, two different recordings should not share a key.
    QSet<QString> referencedCanonical;
    for (const QString& path : referencedPaths) {
        if (stop.stop_requested())
            return {};
        referencedCanonical.insert(resolvedPath(path, ops));
    }
    QSet<QString> pendingCanonical;
    for (const QString& path : input.pendingDeletionPaths) {
        if (stop.stop_requested())
            return {};
        pendingCanonical.insert(resolvedPath(path, ops));
    }
    const QSet<QString> referencedKeys = lowercasedFilenameSet(referencedPaths);
    const QSet<QString> pendingKeys = lowercasedFilenameSet(input.pendingDeletionPaths);

    int keptByPath = 0;
    int keptByFilename = 0;
    const auto finish = [&](QList<UnindexedRecordingCandidate> result) {
        // Matches by path are normal and not logged by themselves; a match by name alone shows
        // that stored paths and folders disagree.
        if (keptByFilename >= 1)
            logLine(u"VirevidState: Unindexed recording scan kept %1 recording(s) by filename (%2 by path): "
                    u"stored note paths spell this library differently"_s.arg(keptByFilename).arg(keptByPath));
        return result;
    };

    QList<UnindexedRecordingCandidate> candidates;
    for (const auto& [sourceType, folder] : input.folders) {
        if (stop.stop_requested())
            return finish({});
        // Lists this folder only, not its subfolders; a folder that does not exist gives an empty
        // list.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        if (stop.stop_requested())
            return finish({});
        for (const QFileInfo& entry : entries) {
            if (stop.stop_requested())
                return finish({});
            // The name is tested first because it needs no disk access, while resolving a path
            // does.
            if (!hasRecordingName(entry))
                continue;
            const QString path = entry.filePath();
            const QString canonical = resolvedPath(path, ops);
            if (referencedCanonical.contains(canonical)) {
                ++keptByPath;
                continue;
            }
            const QString key = entry.fileName().toLower();
            if (referencedKeys.contains(key)) {
                ++keptByFilename;
                continue;
            }
            // Adopting such a file would bring back a note that was deleted for ever.
            if (pendingCanonical.contains(canonical) || pendingKeys.contains(key))
                continue;
            // A recorder that is still writing (or was just stopped) owns the
            // file: neither repair its header nor adopt it.
            const QByteArray native = QFile::encodeName(path);
            struct stat info {};
            // The file may have vanished since the folder was listed.
            if (ops.lstat(native.constData(), &info) != 0)
                continue;
            const double modifiedAt = secondsOf(info.st_mtim);
            // A file changed exactly kSettleSeconds before the scan began passes; a later time,
            // even one in the future, is skipped. A later scan can still pick the file up.
            if (modifiedAt > input.now - kSettleSeconds)
                continue;
            // Read before the probe, whose header repair moves the modification date.
            const QDateTime born = QFileInfo(path).birthTime();
            const std::optional<MeetingTrackInfo> track = inspectMeetingTrackFile(path, true, ops, probe);
            if (!track)
                continue;
            // Some file systems record no creation time. Milliseconds become seconds: 1500 gives
            // 1.5.
            const double createdAt = born.isValid() ? double(born.toMSecsSinceEpoch()) / 1000.0 : modifiedAt;
            candidates.append(UnindexedRecordingCandidate{path, path, canonical, sourceType, createdAt,
                                                          track->duration});
        }
    }
    return finish(candidates);
}

void UnindexedRecordingRecovery::commitUnindexedRecordings(const QList<UnindexedRecordingCandidate>& candidates,
                                                           quint64 generation) {
    VirevidState& state = m_context.state;
    TranscriptStorage& storage = m_context.storage;
    // Returns before touching the flag and the stop source, which may by now belong to a newer
    // scan.
    if (generation != state.library().unindexedRecoveryGeneration)
        return;
    // Cleared ahead of the other early returns, so that an empty or skipped result does not block
    // the next scan.
    m_scanStop.reset();
    state.library().unindexedRecoveryTask.reset();
    state.library().unindexedRecoveryInFlight = false;
    if (candidates.isEmpty())
        return;
    // The candidates are simply dropped; the files stay where they are and the next scan finds
    // them again.
    if (recordingRuns()) {
        logLine(u"VirevidState: Skipping unindexed recovery commit (recording in progress)");
        return;
    }

    // Built from the list as it is now, so a note added during the scan keeps its file from being
    // adopted twice.
    QSet<QString> notePaths;
    for (const std::shared_ptr<Message>& note : state.messages())
        if (const std::optional<QString> path = notePath(*note))
            notePaths.insert(*path);
    // Quarantined rows may name a file the list does not: they count as notes.
    notePaths.unite(storage.quarantinedMediaReferences().paths);
    QSet<QString> noteKeys = lowercasedFilenameSet(notePaths.values());
    const QList<QString> pendingList = pendingDeletionPaths(storage);
    const QSet<QString> pendingPaths(pendingList.cbegin(), pendingList.cend());
    const QSet<QString> pendingKeys = lowercasedFilenameSet(pendingList);

    QList<std::shared_ptr<Message>> recovered;
    for (const UnindexedRecordingCandidate& candidate : candidates) {
        const QString key = filenameKey(candidate.url);
        // The disk is asked last, and only for a candidate that passed the set lookups.
        if (notePaths.contains(candidate.path) || notePaths.contains(candidate.canonicalPath)
            || noteKeys.contains(key) || pendingPaths.contains(candidate.path)
            || pendingPaths.contains(candidate.canonicalPath) || pendingKeys.contains(key)
            || !QFileInfo::exists(candidate.path))
            continue;
        MessageCreationParameters parameters;
        // A fresh id, not the UUID in the filename, so the rollback below can find these notes by
        // id without hitting an older one.
        parameters.id = QUuid::createUuid();
        parameters.text = StatusTexts::kTranscribing.text();
        parameters.timestamp = noteTimestampText(candidate.createdAt);
        parameters.audioFileURL = QUrl::fromLocalFile(candidate.url);
        parameters.sourceType = candidate.sourceType;
        parameters.createdAt = candidate.createdAt;
        std::shared_ptr<Message> note = initFromAudioFile(parameters, m_context.clock, storage.environment().bookmarks);
        note->setCachedAudioDuration(candidate.duration);
        recovered.append(std::move(note));
        // Two spellings of one file (a folder reached through a link) make one note.
        notePaths.insert(candidate.path);
        notePaths.insert(candidate.canonicalPath);
        noteKeys.insert(key);
    }
    if (recovered.isEmpty())
        return;

    const QList<std::shared_ptr<Message>> previous = state.messages();
    // Recovered notes go to the end, in the order they were found. The caches are refreshed after
    // each change of the list, here and in the rollback.
    state.setMessages(previous + recovered);
    state.refreshMessageIndexCaches();
    if (state.library().saveMessages()) {
        logLine(u"VirevidState: Recovered %1 unindexed recording(s)"_s.arg(recovered.size()));
        return;
    }
    QSet<QUuid> added;
    for (const std::shared_ptr<Message>& note : recovered)
        added.insert(note->id());
    // Takes the new notes out of the current list instead of restoring the previous one, so any
    // other change made during the save is kept. The recordings stay on disk for a later scan.
    QList<std::shared_ptr<Message>> kept = state.messages();
    kept.removeIf([&](const std::shared_ptr<Message>& note) { return added.contains(note->id()); });
    state.setMessages(kept);
    state.refreshMessageIndexCaches();
    logLine(u"VirevidState: Deferred unindexed recording recovery because messages.json could not be saved");
}
