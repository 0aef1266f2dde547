/*
 * Brings the note index from storage into the app state: read it, publish the list, run the repair
 * steps in a fixed order, then close the load's measurement. A start-up load does this in one
 * blocking go, while reloads are queued, read in the background and yield to the event loop before
 * each repair. attach() must supply the state first; without it loads are skipped and logged. When
 * that state is destroyed the operations go with it, and the repair steps fall back to empty ones
 * if they were those operations. Questions about folders and migration go straight to the storage.
 */
#include "state/library/StateLibraryLifecycle.h"

#include "state/textservices/TextServicesState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/NextEventLoopTurn.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/Message.h"
#include "speakers/DiarizationActivity.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryOperations.h"
#include "state/library/housekeeping/LibraryHousekeeping.h"
#include "state/library/migration/LegacyEditionMigration.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "library/media/MediaFileProbe.h"
#include "library/storage/StorageError.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/location/LibraryLocationReport.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportState.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

const AudioFileProbe& recordingProbe() { return MediaFileProbe::shared(); }

// Notes the list gained while the index was being read (made meanwhile) that
// the file does not hold stay in the list, ahead of the loaded ones.
void keepNotesMadeDuringTheRead(const QList<std::shared_ptr<Message>>& atStart,
                                const QList<std::shared_ptr<Message>>& now, QList<std::shared_ptr<Message>>& loaded) {
    // Two lists still sharing their data mean that nothing has touched the list since the copy was
    // taken. Lists that no longer share may still hold the same notes, so the full comparison
    // follows.
    if (now.isSharedWith(atStart))
        return;
    // Old notes are known by their object, read ones by their id. With A and B at the start, C, A
    // and B now, and A and B in the file, only C is kept. Had C been saved and read as well, its
    // id would keep it from appearing twice. A note that was there at the start but is missing
    // from the file is not brought back.
    QSet<const Message*> known;
    known.reserve(atStart.size());
    for (const std::shared_ptr<Message>& note : atStart)
        known.insert(note.get());
    QSet<QUuid> read;
    read.reserve(loaded.size());
    for (const std::shared_ptr<Message>& note : std::as_const(loaded))
        read.insert(note->id());
    QList<std::shared_ptr<Message>> made;
    for (const std::shared_ptr<Message>& note : now)
        if (!known.contains(note.get()) && !read.contains(note->id()))
            made.append(note);
    if (made.isEmpty())
        return;
    logLine(u"VirevidState: Kept %1 note(s) made while the index was being read"_s.arg(made.size()));
    loaded = made + loaded;
}

} // namespace

StateLibraryLifecycle::StateLibraryLifecycle(TranscriptStorage& storage) : m_storage(storage) {}

StateLibraryLifecycle::~StateLibraryLifecycle() {
    // The handler connected in attach() captures this object, and the state may live longer.
    QObject::disconnect(m_stateGone);
}

// Ties the library's operations to the state's running work. Each method looks at the state first
// and does nothing, or answers with nothing, when there is none.
StateNoteWorkControl::StateNoteWorkControl(VirevidState& state) : m_state(&state) {}

void StateNoteWorkControl::markVideoImportIncomplete(Message& note, bool save) {
    if (m_state)
        m_state->dispatch().markVideoImportIncomplete(note, std::nullopt, save);
}

void StateNoteWorkControl::cancelVideoImportWork(const QUuid& messageID) {
    if (m_state)
        m_state->mediaImport().cancelRunningVideoImport(messageID);
}

void StateNoteWorkControl::cancelActiveVideoImports() {
    if (m_state)
        m_state->mediaImport().cancelAllVideoImports();
}

void StateNoteWorkControl::stopPlayback() {
    if (m_state)
        m_state->recording().stopPlayback();
}

void StateNoteWorkControl::cancelCurrentTranscription() {
    if (m_state)
        m_state->dispatch().cancelActiveBackendWork();
}

std::optional<QUuid> StateNoteWorkControl::diarizationActiveMessageID() const {
    if (!m_state || !m_state->diarizationActivity)
        return std::nullopt;
    return m_state->diarizationActivity->activeMessageID();
}

void StateNoteWorkControl::endTranslationAttempt(const std::optional<QUuid>& attemptID) {
    if (m_state)
        m_state->textServices().finishTranslationAttempt(attemptID);
}

// Without meeting services the built-in null ones answer.
void StateLibraryLifecycle::attach(VirevidState& state, TimerSource& timers) {
    attach(state, timers, m_nullMeetings);
}

void StateLibraryLifecycle::attach(VirevidState& state, TimerSource& timers, MeetingLibraryServices& meetings) {
    // The operations being replaced hold the old work until attach is done.
    auto work = std::make_unique<StateNoteWorkControl>(state);
    attach(LibraryContext{state, m_storage, meetings, *work, m_storage.environment().clock, timers});
    // By now the inner attach() has destroyed the operations that referred to the old work, so the
    // old work can be freed. Assigning it earlier would leave them with a dangling reference while
    // their scan is cancelled.
    m_stateWork = std::move(work);
}

// The context's members are borrowed: state, meetings and work are kept by address, so the caller
// must keep them alive while they are attached.
void StateLibraryLifecycle::attach(const LibraryContext& context) {
    Q_ASSERT(&context.storage == &m_storage);
    // Otherwise the end of an earlier state would throw away the operations built for the new one.
    QObject::disconnect(m_stateGone);
    // A scan of the operations being replaced would leave its state waiting
    // for a result that never comes.
    if (m_operations && m_state)
        m_operations->cancelUnindexedRecovery();
    m_state = &context.state;
    m_meetings = &context.meetings;
    m_work = &context.work;
    // This must be decided before the operations are replaced, because it compares with the old
    // object's address. Steps given through setRepairSteps() are neither of the two and stay in
    // place.
    const bool ownSteps = m_steps == &m_nullSteps || m_steps == m_operations.get();
    m_operations = std::make_unique<LibraryOperations>(context, recordingProbe());
    if (ownSteps)
        m_steps = m_operations.get();
    // The operations hold the state by reference; they must not outlive it.
    m_stateGone = QObject::connect(&context.state, &QObject::destroyed, [this] {
        // The steps are switched before the operations are freed, so the pointer never refers to a
        // dead object. The signal comes from the QObject destructor, when the state's own part is
        // already gone, so nothing here calls into the state.
        if (m_steps == m_operations.get())
            m_steps = &m_nullSteps;
        m_operations.reset();
    });
}

// The steps are not owned and must outlive their use here; a later attach() leaves them in place.
void StateLibraryLifecycle::setRepairSteps(LibraryRepairSteps& steps) {
    m_steps = &steps;
}

void StateLibraryLifecycle::notBuilt(QStringView step) {
    logLine(u"Startup", u"step=%1 skipped reason=not_built"_s.arg(step));
}

void StateLibraryLifecycle::migrateLegacyEditionDefaults() {
    if (m_operations)
        m_operations->legacyMigration().migrateLegacyEditionDefaults();
    else
        notBuilt(u"migrateLegacyEditionDefaults");
}

void StateLibraryLifecycle::syncStoredPathWithBookmark() {
    m_storage.syncStoredPathWithBookmark();
}

bool StateLibraryLifecycle::needsLegacyContainerMigration() {
    return m_storage.legacyContainerMigrationPending();
}

// The reload that follows in the start-up brings the merged notes into the list.
void StateLibraryLifecycle::migrateFromLegacyContainerIfNeeded() {
    m_storage.migrateFromLegacyContainerIfNeeded();
}

void StateLibraryLifecycle::recordContainerMigrationNotNeeded() {
    m_storage.refreshLegacyContainerDiagnostics();
}

void StateLibraryLifecycle::migrateLegacyStoredMessages() {
    m_storage.migrateLegacyDefaultsMessages(m_storage.legacyDataMigrated());
}

// The start-up load blocks until the list is published and repaired.
void StateLibraryLifecycle::loadMessages(bool recoverUnindexedRecordings) {
    const bool onboarded = Settings::hasCompletedOnboarding.read(m_storage.environment().settings);
    // A stored library bookmark means the user chose a folder: that is enough.
    if (!onboarded && !m_storage.baseDirectoryBookmark()) {
        logLine(u"VirevidState: Skipping message load (onboarding not completed)");
        // Leaving here does not set hasLoadedMessageIndex, so terminationFlush() will not write an
        // empty list over an index that was not read.
        return;
    }
    loadAndPublish(LoadKind::startup, recoverUnindexedRecordings);
}

void StateLibraryLifecycle::reloadMessagesFromStorage(std::function<void()> whenDone) {
    // The request joins the queue before the check, so a running task finds it on its next round.
    // If B and C arrive while the load for A runs, that load serves A alone and one further load
    // serves B and C together.
    m_reloadRequests.append(std::move(whenDone));
    if (m_reloadInFlight)
        return;
    m_reloadInFlight = true;
    // The task gets a weak reference to m_alive, by which it can tell after each wait whether this
    // object still exists.
    runQueuedReloads(m_alive);
}

QCoro::Task<> StateLibraryLifecycle::runQueuedReloads(std::weak_ptr<int> alive) {
    // Nobody awaits this task: nothing may escape it.
    while (!m_reloadRequests.isEmpty()) {
        // A request that came while a load ran may have come for a change the
        // load had not seen (a mount): it is served by a load of its own.
        const QList<std::function<void()>> served = std::exchange(m_reloadRequests, {});
        // False means that this object or its storage is gone; the completions of this round are
        // then not called.
        bool stillThere = true;
        try {
            stillThere = co_await reloadOnce(alive);
        } catch (const std::exception& error) {
            // A load that threw gave no answer, so whether the object is still there has to be
            // asked again before its members are used.
            stillThere = !alive.expired();
            logLine(u"Startup", u"step=reloadMessagesFromStorage failed detail=%1"_s.arg(QString::fromUtf8(error.what())));
        } catch (...) {
            stillThere = !alive.expired();
            logLine(u"Startup", u"step=reloadMessagesFromStorage failed"_s);
        }
        if (!stillThere)
            co_return;
        // A completion says that the attempt is over, not that it brought a new list: it also runs
        // after a skipped, failed or refused load.
        for (const std::function<void()>& done : served) {
            // A completion that throws must not keep the later ones, or
            // every later reload, from running.
            try {
                if (done)
                    done();
            } catch (const std::exception& error) {
                logLine(u"Startup", u"step=reloadMessagesFromStorage completion failed detail=%1"_s.arg(
                                        QString::fromUtf8(error.what())));
            } catch (...) {
                logLine(u"Startup", u"step=reloadMessagesFromStorage completion failed"_s);
            }
            // A completion may itself have destroyed this object, so this is asked before the next
            // one runs and before the queue is read again.
            if (alive.expired())
                co_return;
        }
    }
    // There is no wait between finding the queue empty and this line, so a request made on this
    // thread cannot slip in between and be left unserved.
    m_reloadInFlight = false;
}

// One reload from the first flush to the last repair. True lets the queue go on, even if nothing
// was loaded; false is returned only when this object or the storage no longer exists.
QCoro::Task<bool> StateLibraryLifecycle::reloadOnce(std::weak_ptr<int> alive) {
    if (!m_state) {
        logLine(u"Startup", u"step=reloadMessagesFromStorage skipped reason=state_not_attached"_s);
        co_return true;
    }
    const auto settlePendingSaves = [this] {
        // The list in memory belongs to the index on disk now; it must reach
        // it before being replaced.
        m_state->library().flushCoalescedSave();
        // The wait comes second so that it also covers whatever the flush handed to the storage.
        m_storage.waitForPendingSaves();
    };
    // A scan still running would add its notes to the list being replaced.
    m_steps->cancelUnindexedRecovery();
    settlePendingSaves();
    // The copy shares its data with the live list, which makes it cheap and allows the quick
    // comparison later. It also keeps the old notes alive, so a new note cannot take the address
    // of an old one and be mistaken for it.
    const QList<std::shared_ptr<Message>> listAtStart = m_state->messages();

    PersistenceBenchmark& benchmark = m_storage.environment().benchmark;
    benchmark.beginLoad(u"reload"_s);
    QPointer<TranscriptStorage> storage(&m_storage);
    QList<std::shared_ptr<Message>> loaded;
    constexpr int kReadAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        // Taken before the read and compared after the saves have settled. If it was 7 before and
        // is 8 afterwards, a save came in between and the list just read may be out of date.
        const quint64 revision = m_storage.nextMessagePersistenceRevision();
        loaded = co_await m_storage.loadMessagesInBackground();
        // After a wait the object is checked before any member is touched, and the storage before
        // it is used through its reference.
        if (alive.expired() || !storage)
            co_return false;
        // The state can go away during the read while the storage remains; the measurement still
        // has to be closed.
        if (!m_state) {
            benchmark.finishLoad();
            co_return true;
        }
        // The list in memory may have been saved while the file was read; the
        // file read is then older than it and must be read again.
        settlePendingSaves();
        if (m_storage.nextMessagePersistenceRevision() == revision)
            break;
        // Saves pass the barrier only to the index this list came from, so
        // the file now holds the list in memory: keeping that list loses
        // nothing, and reading on while the user keeps editing would not end.
        if (attempt == kReadAttempts) {
            logLine(u"VirevidState: The index kept being saved while it was read — the list in memory stays"_s);
            benchmark.finishLoad();
            co_return true;
        }
        logLine(u"VirevidState: The index was saved while it was being read — reading it again"_s);
    }
    // From the last settling to the publishing there is no further wait, so the list compared here
    // is the one that gets replaced.
    keepNotesMadeDuringTheRead(listAtStart, m_state->messages(), loaded);
    // Counted after the kept notes were added and before the list is moved away, so the log
    // includes them.
    const qsizetype loadedCount = loaded.size();
    const std::optional<quint64> revisionAtLoad = publishList(LoadKind::reload, std::move(loaded));
    // A refused index has already had its measurement closed by publishList().
    if (!revisionAtLoad)
        co_return true;
    if (!co_await runRepairSequenceInTurns(alive, true)) {
        // Another state took over between the repairs: the load ends here.
        if (alive.expired() || !storage)
            co_return false;
        benchmark.finishLoad();
        co_return true;
    }
    finishLoad(LoadKind::reload, loadedCount, *revisionAtLoad);
    co_return true;
}

// The blocking form of a load. A start-up load skips the flush, as there is no earlier list that
// would have to reach the disk first.
void StateLibraryLifecycle::loadAndPublish(LoadKind kind, bool recoverUnindexedRecordings) {
    const bool startup = kind == LoadKind::startup;
    if (!m_state) {
        logLine(u"Startup", u"step=%1 skipped reason=state_not_attached"_s.arg(
                                startup ? u"loadMessages"_s : u"reloadMessagesFromStorage"_s));
        return;
    }
    VirevidState& state = *m_state;
    if (!startup) {
        m_steps->cancelUnindexedRecovery();
        state.library().flushCoalescedSave();
        m_storage.waitForPendingSaves();
    }
    m_storage.environment().benchmark.beginLoad(startup ? u"startup-load"_s : u"reload"_s);
    publish(kind, m_storage.loadMessages(), recoverUnindexedRecordings);
}

void StateLibraryLifecycle::publish(LoadKind kind, QList<std::shared_ptr<Message>> loaded,
                                    bool recoverUnindexedRecordings) {
    // The list is moved away in the next call, so its size has to be taken now.
    const qsizetype loadedCount = loaded.size();
    const std::optional<quint64> revisionAtLoad = publishList(kind, std::move(loaded));
    if (!revisionAtLoad)
        return;
    runRepairSequence(recoverUnindexedRecordings);
    finishLoad(kind, loadedCount, *revisionAtLoad);
}

// Replaces the list in memory and returns the storage revision at that moment, or nothing when the
// index could not be decoded.
std::optional<quint64> StateLibraryLifecycle::publishList(LoadKind kind, QList<std::shared_ptr<Message>> loaded) {
    const bool startup = kind == LoadKind::startup;
    VirevidState& state = *m_state;
    PersistenceBenchmark& benchmark = m_storage.environment().benchmark;
    // Checked before anything is changed: the old list, its running imports and the loaded flag
    // stay as they are. The callers skip the repairs, which would otherwise work on a list that
    // does not match the file.
    if (m_storage.didFailToLoadMessageIndex()) {
        logLine(startup ? u"VirevidState: Refusing startup recovery because messages.json could not be decoded"_s
                        : u"VirevidState: Reload cancelled because messages.json could not be decoded"_s);
        benchmark.finishLoad();
        return std::nullopt;
    }
    const qsizetype loadedCount = loaded.size();

    if (!startup) {
        // Running imports belong to the list being replaced; they must see
        // themselves cancelled before the new list can be reached.
        m_work->cancelActiveVideoImports();
        // The loop runs over a copy, so an import that leaves the set on being cancelled cannot
        // disturb it.
        const QSet<QUuid> running = state.mediaImport().activeAudioImportIDs;
        for (const QUuid& id : running)
            state.mediaImport().cancelAudioImport(id);
    }
    state.setMessages(std::move(loaded));
    // The caches are renewed right after the list, before the repairs get to run.
    state.refreshMessageIndexCaches();
    // From here on terminationFlush() may write the list to the index.
    state.library().hasLoadedMessageIndex = true;
    state.library().libraryAutoReloadRetry = {};
    // Taken before the repairs, whose own saves may move it on; finishLoad() hands it to the
    // encoder's warm-up together with the list.
    const quint64 revisionAtLoad = m_storage.nextMessagePersistenceRevision();
    if (startup)
        logLine(u"VirevidState: Loaded %1 messages"_s.arg(loadedCount));
    return revisionAtLoad;
}

// The warm-up gets the list as the repairs left it, while the logged count is the one from before
// them. This also closes the measurement opened at the start of the load.
void StateLibraryLifecycle::finishLoad(LoadKind kind, qsizetype loadedCount, quint64 revisionAtLoad) {
    m_storage.warmUpMessageEncoder(m_state->messages(), revisionAtLoad);
    if (kind == LoadKind::reload)
        logLine(u"VirevidState: Reloaded %1 messages"_s.arg(loadedCount));
    m_storage.environment().benchmark.finishLoad();
}

// A step that fails with its own error has already kept its repair for the
// next load; the later steps still run.
template <typename Step>
void StateLibraryLifecycle::runRepairStep(const QString& phase, Step&& step) {
    const double startedAt = m_storage.environment().clock.nowSeconds();
    // An Error is caught first because it carries a code and a detail made for the log. Something
    // thrown that is neither kind is not caught here and stops the sequence.
    try {
        step();
    } catch (const Error& error) {
        logLine(u"Recovery", u"step=%1 failed code=%2 detail=%3"_s.arg(phase, error.code(), error.logDetail()));
    } catch (const std::exception& error) {
        logLine(u"Recovery", u"step=%1 failed detail=%2"_s.arg(phase, QString::fromUtf8(error.what())));
    }
    // Reached after a caught failure too, so a failed step also shows up in the measurement.
    m_storage.environment().benchmark.recordLoadPhase(phase, startedAt);
}

// The order is kept as data, so the blocking run and the run in turns cannot drift apart. The
// entries capture this object and may only be run while it exists.
QList<StateLibraryLifecycle::RepairStep> StateLibraryLifecycle::repairSequence(bool recoverUnindexedRecordings) {
    // Each step reads the steps and the meetings as they are when it runs.
    QList<RepairStep> sequence{
        {u"replayPendingPermanentDeletions"_s, [this] { m_steps->replayPendingPermanentDeletions(); }},
        // A running capture owns its session, which is not interrupted.
        {u"recoverInterruptedMeetingSessions"_s,
         [this] {
             if (!m_meetings->isCapturing())
                 m_steps->recoverInterruptedMeetingSessions();
         }},
        {u"reattachPendingMeetingMicrophoneTracks"_s, [this] { m_steps->reattachPendingMeetingMicrophoneTracks(); }},
        {u"reconcileMeetingMessageMirrors"_s, [this] { m_steps->reconcileMeetingMessageMirrors(); }},
        {u"recoverInterruptedVideoImports"_s, [this] { m_steps->recoverInterruptedVideoImports(); }},
        {u"recoverInterruptedAudioImports"_s, [this] { m_steps->recoverInterruptedAudioImports(); }},
    };
    // When asked for, this step comes after the interrupted meetings and imports have been
    // recovered and before the clean-up steps.
    if (recoverUnindexedRecordings)
        sequence.append({u"recoverUnindexedRecordings"_s, [this] { m_steps->recoverUnindexedRecordings(); }});
    sequence.append({u"cleanupOrphanedProcessingMessages"_s, [this] { m_steps->cleanupOrphanedProcessingMessages(); }});
    sequence.append(
        {u"recoverInterruptedReTranscriptions"_s, [this] { m_steps->recoverInterruptedReTranscriptions(); }});
    sequence.append(
        {u"cleanupOrphanedVideoExtractionFiles"_s, [this] { m_steps->cleanupOrphanedVideoExtractionFiles(); }});
    sequence.append({u"cleanupStaleImportResidue"_s, [this] {
                         // The time is read when the step runs, which in a reload can be many
                         // event loop turns after the sequence was built.
                         m_steps->cleanupStaleImportResidue(m_storage.environment().clock.nowSeconds());
                     }});
    return sequence;
}

// Runs the steps back to back without returning to the event loop, so the state cannot be
// exchanged by an event in between.
void StateLibraryLifecycle::runRepairSequence(bool recoverUnindexedRecordings) {
    for (const RepairStep& step : repairSequence(recoverUnindexedRecordings))
        runRepairStep(step.phase, step.run);
}

// Returns false as soon as this object is gone or its state is no longer the one the run began
// with. The caller has to find out which, because only in the second case may it still use its
// members.
QCoro::Task<bool> StateLibraryLifecycle::runRepairSequenceInTurns(std::weak_ptr<int> alive,
                                                                  bool recoverUnindexedRecordings) {
    const QPointer<VirevidState> repaired = m_state;
    const QList<RepairStep> sequence = repairSequence(recoverUnindexedRecordings);
    for (const RepairStep& step : sequence) {
        // The window draws the list, and takes the user's input, in between.
        co_await NextEventLoopTurn{};
        // This comes first, since the next check reads a member.
        if (alive.expired())
            co_return false;
        // A guarded pointer turns null when its object dies, so after the state's end both could
        // be null and compare equal; the first test catches that.
        if (!m_state || m_state != repaired)
            co_return false;
        runRepairStep(step.phase, step.run);
    }
    co_return true;
}

void StateLibraryLifecycle::relinkLegacyAudio() {
    if (m_operations)
        m_operations->legacyMigration().applyLegacyAudioRelink();
    else
        notBuilt(u"relinkLegacyAudio");
}

void StateLibraryLifecycle::startAutoDeleteSchedule() {
    if (m_operations)
        m_operations->housekeeping().scheduleAutoDelete();
    else
        notBuilt(u"startAutoDeleteSchedule");
}

bool StateLibraryLifecycle::requiresIndexReloadAfterUnavailableLoad() const {
    return m_storage.requiresIndexReloadAfterUnavailableLoad();
}

bool StateLibraryLifecycle::isLibraryFolderUnreachable() const {
    // The leading colons call the free function; the plain name would find this method.
    return ::isLibraryFolderUnreachable(m_storage.hasUsableLibraryFolder(), m_storage.baseDirectoryURL(),
                                        m_storage.environment().fileOps);
}

std::optional<QString> StateLibraryLifecycle::baseDirectoryPath() const {
    return m_storage.baseDirectoryURL();
}

bool StateLibraryLifecycle::libraryBlockedByDocumentsPermission() const {
    return m_storage.libraryBlockedByDocumentsPermission();
}

std::optional<QStringList> StateLibraryLifecycle::ownedMediaRoots(MessageSourceType source) const {
    return m_storage.ownedMediaRoots(source);
}

QString StateLibraryLifecycle::libraryStatusSummary() const {
    return m_storage.libraryStatusSummary();
}

QStringList StateLibraryLifecycle::meetingMediaRoots() const {
    return m_storage.meetingMediaRoots();
}

// False also when no state is attached, in which case no note was touched.
bool StateLibraryLifecycle::moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) {
    return m_operations && m_operations->recycleBin().moveToRecycleBin(notes);
}

// The notes are taken by value because the task can outlive the caller's list.
QCoro::Task<bool> StateLibraryLifecycle::moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes) {
    if (!m_operations)
        co_return false;
    QCoro::Task<bool> moving = m_operations->recycleBin().moveToRecycleBinAwaited(std::move(notes));
    // The task is held in a local and no member is read after the wait, so the answer does not
    // depend on this object still being there.
    co_return co_await std::move(moving);
}

// Without operations the answer is false, which then means that no marker was looked for.
bool StateLibraryLifecycle::hasPermanentDeletionMarker(const Message& note) {
    return m_operations && m_operations->recycleBin().hasCommittedPermanentDeletion(note);
}

std::optional<QString> StateLibraryLifecycle::storageDirectory(MessageSourceType source) const {
    return m_storage.storageDirectory(source);
}

std::optional<QString> StateLibraryLifecycle::audioDirectory(MessageSourceType source) {
    try {
        return m_storage.audioDirectory(source);
    } catch (const StorageError&) {
        // A folder the storage cannot provide becomes a missing answer, so
        // managedStorageSnapshot() can go on without its fallback folder. Exceptions of other
        // kinds pass through.
        return std::nullopt;
    }
}

void StateLibraryLifecycle::cancelUnindexedRecordingRecovery() {
    // This goes to the operations themselves, whereas a reload cancels through the current repair
    // steps, which may be others.
    if (m_operations)
        m_operations->cancelUnindexedRecovery();
}
