#pragma once

#include "library/LibraryLifecycle.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/NullLibraryRepairSteps.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

class LibraryOperations;
class TimerSource;
class TranscriptStorage;
class VirevidState;
struct LibraryContext;

// The attached state's work that the library stops before it changes or
// removes a note: moving the note being transcribed to the Recycle Bin stops
// its run, and a note whose speakers are being identified is the one the
// state's diarization activity names. The rest stays null until the
// subsystems behind it exist.
class StateNoteWorkControl final : public NullNoteWorkControl {
public:
    explicit StateNoteWorkControl(VirevidState& state);
    void stopPlayback() override;
    void cancelCurrentTranscription() override;
    std::optional<QUuid> diarizationActiveMessageID() const override;
    // The state's own ending of the running translation attempt.
    void endTranslationAttempt(const std::optional<QUuid>& attemptID) override;
    // The state's own marking, with no detail.
    void markVideoImportIncomplete(Message& note, bool save) override;
    // The media import's cancels.
    void cancelVideoImportWork(const QUuid& messageID) override;
    void cancelActiveVideoImports() override;

private:
    QPointer<VirevidState> m_state;
};

// The library's start-up and reload over the library store: the load that
// publishes the note list into the app-wide state and repairs it in a fixed
// order, the migration of notes kept in the settings, and the store's
// queries. The state is attached once it exists; until then the loads do
// nothing. GUI thread only.
class StateLibraryLifecycle final : public LibraryLifecycle {
public:
    explicit StateLibraryLifecycle(TranscriptStorage& storage);
    ~StateLibraryLifecycle() override;
    StateLibraryLifecycle(const StateLibraryLifecycle&) = delete;
    StateLibraryLifecycle& operator=(const StateLibraryLifecycle&) = delete;

    // No capture runs; of the work on notes only the state's transcription
    // is cancelled, the other neighbours stay their null forms.
    void attach(VirevidState& state, TimerSource& timers);
    // The same, with the meetings the load asks whether a capture runs.
    // `meetings` must outlive the attachment.
    void attach(VirevidState& state, TimerSource& timers, MeetingLibraryServices& meetings);
    // The state together with the meeting capture the load asks about and the
    // work it cancels. The context's store must be this lifecycle's. Builds
    // the library's operations over the context; they go with the state.
    void attach(const LibraryContext& context);
    // Replaces the repairs the operations run after every load that
    // published a list.
    void setRepairSteps(LibraryRepairSteps& steps);
    // None before a state is attached and after it is gone.
    LibraryOperations* operations() const { return m_operations.get(); }

    void migrateLegacyEditionDefaults() override;
    void syncStoredPathWithBookmark() override;
    bool needsLegacyContainerMigration() override;
    void migrateFromLegacyContainerIfNeeded() override;
    void recordContainerMigrationNotNeeded() override;
    void migrateLegacyStoredMessages() override;
    // The start-up load: nothing before onboarding unless a library bookmark
    // is stored; nothing is published and nothing repaired when the index
    // cannot be decoded.
    void loadMessages(bool recoverUnindexedRecordings) override;
    // Pending saves reach the old index first; nothing is published, nothing
    // cancelled and nothing repaired when the index cannot be decoded. One
    // load runs at a time: a request made while one runs is served by the
    // next, which starts when it ends.
    void reloadMessagesFromStorage(std::function<void()> whenDone) override;
    // A reload is being read or waits for its turn.
    bool isReloadInFlight() const { return m_reloadInFlight; }
    void relinkLegacyAudio() override;
    void startAutoDeleteSchedule() override;

    bool requiresIndexReloadAfterUnavailableLoad() const override;
    bool isLibraryFolderUnreachable() const override;
    std::optional<QString> baseDirectoryPath() const override;
    bool libraryBlockedByDocumentsPermission() const override;
    std::optional<QStringList> ownedMediaRoots(MessageSourceType source) const override;
    QStringList meetingMediaRoots() const override;
    std::optional<QString> audioDirectory(MessageSourceType source) override;
    // Through the Recycle Bin of the operations; false while no state is attached.
    bool moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) override;
    QCoro::Task<bool> moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes) override;
    bool hasPermanentDeletionMarker(const Message& note) override;
    std::optional<QString> storageDirectory(MessageSourceType source) const override;
    void cancelUnindexedRecordingRecovery() override;
    QString libraryStatusSummary() const override;

private:
    enum class LoadKind { startup, reload };

    void loadAndPublish(LoadKind kind, bool recoverUnindexedRecordings);
    // Publishes a list the store has loaded and repairs it, all at once.
    void publish(LoadKind kind, QList<std::shared_ptr<Message>> loaded, bool recoverUnindexedRecordings);
    // Publishes the list and answers the store's revision at that moment;
    // none when the index could not be decoded (nothing is published).
    std::optional<quint64> publishList(LoadKind kind, QList<std::shared_ptr<Message>> loaded);
    // What follows the repairs: the encoder's warm-up and the load's end.
    void finishLoad(LoadKind kind, qsizetype loadedCount, quint64 revisionAtLoad);
    // Serves reload requests until none is left.
    QCoro::Task<> runQueuedReloads(std::weak_ptr<int> alive);
    // One reload read off the GUI thread, read again when a save reached the
    // index while it was read; false when the lifecycle went away meanwhile.
    QCoro::Task<bool> reloadOnce(std::weak_ptr<int> alive);
    // The repairs of what an interrupted run left behind, in their fixed
    // order, on the list just published; one benchmark phase each.
    struct RepairStep {
        QString phase;
        std::function<void()> run;
    };
    QList<RepairStep> repairSequence(bool recoverUnindexedRecordings);
    void runRepairSequence(bool recoverUnindexedRecordings);
    // The same, each step on a turn of the event loop of its own, so that a
    // large library's passes over the list never block the window together;
    // false when the lifecycle went away or a state was attached meanwhile.
    QCoro::Task<bool> runRepairSequenceInTurns(std::weak_ptr<int> alive, bool recoverUnindexedRecordings);
    template <typename Step>
    void runRepairStep(const QString& phase, Step&& step);
    static void notBuilt(QStringView step);

    TranscriptStorage& m_storage;
    QPointer<VirevidState> m_state;
    NullMeetingLibraryServices m_nullMeetings;
    NullNoteWorkControl m_nullWork;
    NullLibraryRepairSteps m_nullSteps;
    MeetingLibraryServices* m_meetings = &m_nullMeetings;
    NoteWorkControl* m_work = &m_nullWork;
    std::unique_ptr<StateNoteWorkControl> m_stateWork;
    std::unique_ptr<LibraryOperations> m_operations;
    // Points at the operations while they exist, unless a test replaced them.
    LibraryRepairSteps* m_steps = &m_nullSteps;
    QMetaObject::Connection m_stateGone;
    bool m_reloadInFlight = false;
    QList<std::function<void()>> m_reloadRequests;
    // Coroutines hold it weakly to see whether the lifecycle is still there.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
