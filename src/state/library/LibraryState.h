#pragma once

#include "state/ManagedAudioStorageCategory.h"
#include "state/MessageFilterOption.h"
#include "state/VirevidStateRecords.h"
#include "state/library/TerminationFlushOutcome.h"
#include "core/Clock.h"
#include "library/projection/ProjectionCache.h"
#include "library/projection/SpeakerPieces.h"
#include "library/receipts/AudioImportFailureReason.h"
#include "library/record/MessageSourceType.h"
#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "text/CharacterRange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Message;
class TaskHandle;
class TranscriptMediaRecoveryError;
class VirevidState;
struct DisplayProjection;
struct ManagedStorageSnapshot;
struct OriginalVideoSourceIdentity;
struct VirevidStateServices;

// The library slice: saving the note index, storage and its categories, the Recycle Bin,
// housekeeping, and edits with their display projection.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only. Design notes: docs/design/library-saves.md.
class LibraryState final {
public:
    LibraryState(VirevidState& state, VirevidStateServices& services);
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // --- Saving the note index ---------------------------------------------------
    // Every feature that changes notes saves through these; none throws, and a
    // failed save changes nothing here (each caller rolls back its own change).
    // Blocking; uses up nextSaveUsesFreshSnapshots.
    bool saveMessages();
    // Snapshots now, the write on the persistence queue; resumes on the GUI thread.
    QCoro::Task<bool> saveMessagesInBackground();
    // For editors that change a note many times in a row: one background save
    // per window, at most 2 s after the window's first request.
    void scheduleCoalescedSave(double seconds);
    // The wait of a coalesced save: the earlier of now plus the requested
    // delay (a negative one counting as 0) and 2 s after the window opened,
    // never below 0.
    static double coalescedSaveDelay(double now, double windowStartedAt, double requestedSeconds);
    // The scheduled work item; any generation but the latest does nothing.
    void fireCoalescedSave(quint64 generation);
    // A blocking save now when a coalesced save is scheduled, in flight or failed.
    void flushCoalescedSave();
    // At quit. Without an override the outcome is one more blocking save with
    // fresh snapshots; nothing is written before the index was loaded.
    TerminationFlushOutcome terminationFlush(const std::function<bool()>& saveOverride = {});

    // --- Storage, categories and the Recycle Bin ----------------------------------
    // Moves every live note of the category (or of the filter's source; all
    // does nothing) to the Recycle Bin, refused while recording or
    // transcribing; true when notes moved. The notes are marked deleted when
    // it returns and the save is awaited; once it answered, a filter the
    // deletion emptied (still chosen, no live note of it listed) goes back to
    // all. Never throws, so it may be left to run.
    QCoro::Task<bool> deleteMessagesInCategory(ManagedAudioStorageCategory category);
    QCoro::Task<bool> deleteMessagesForFilter(MessageFilterOption filter);
    // Live notes of the filter and the formatted size of its audio folders;
    // 0 and "0 B" for all, without touching the disk.
    std::pair<qint64, QString> storageSummary(MessageFilterOption filter);
    // Bytes of audio kept for the source: its library folder and the same
    // subfolder of the default folder.
    qint64 audioByteCount(MessageSourceType source);
    // The application's own folder in the user's data folder; none when the
    // data folder cannot be had.
    static std::optional<QString> defaultLibraryFolder();
    // False when no given note was live or the index could not be saved; the
    // notes are then unchanged.
    bool moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes);
    // The copy of the note list that the storage overview sizes off the GUI thread.
    ManagedStorageSnapshot managedStorageSnapshot() const;
    // Per storage category (every category has an entry), the distinct files
    // and meeting session folders the snapshot's notes own, sorted. Reads
    // only the snapshot and the file system's links; any thread.
    static QHash<ManagedAudioStorageCategory, QStringList> managedStoragePaths(const ManagedStorageSnapshot& snapshot);
    // Bytes of the regular files below the folder at any depth, hidden files
    // and folders left out and links not followed; 0 when nothing is there.
    // Any thread.
    static qint64 directorySize(const QString& folder);
    // Moves the note to the recycle bin, stopping its playback first; false
    // when it is not in the list, already deleted, or the move was refused.
    // The note is marked deleted when it returns; the save is awaited.
    QCoro::Task<bool> deleteMessage(std::shared_ptr<Message> note);

    // Display projections per note; pruned after every successful save.
    ProjectionCache projectionCache;
    bool hasLoadedMessageIndex = false;
    bool nextSaveUsesFreshSnapshots = false;
    std::unique_ptr<TimerSource::Timer> pendingSaveWork;
    std::optional<double> pendingSaveWindowStartedAt;
    qint64 pendingSaveMutationCount = 0;
    quint64 pendingSaveGeneration = 0;
    qint64 scheduledSaveInFlightCount = 0;
    bool pendingSaveNeedsRetry = false;
    LibraryAutoReloadRetryPolicy libraryAutoReloadRetry;
    // A recording (until its stop has saved its note) or a transcription is
    // writing into a note of the list: a reload, which replaces the list,
    // would leave that note or its text in neither library.
    bool notesBeingWritten() const;
    // An automatic reload waits until no notes are being written; it holds
    // whether another application's activation asked for it.
    std::optional<bool> libraryReloadWaitingForIdle;
    bool unindexedRecoveryInFlight = false;
    std::shared_ptr<TaskHandle> unindexedRecoveryTask;
    quint64 unindexedRecoveryGeneration = 0;

    // --- Edit projection -----------------------------------------------------------
    // The text the note shows and where its raw timed lines lie in it; from
    // the cache while the raw text, the edit, the raw timed text and the
    // meeting flag are those it was computed for.
    DisplayProjection displayProjection(const Message& message);
    // Writes the projection into the note: its text and, where the times are
    // no longer the engine's own, freshly written timed lines (dropping the
    // speaker corrections those would shadow first). Saves nothing.
    void applyDisplayProjection(Message& message);
    // For the timeline patch of an edit: only for a note with speaker turns,
    // without speaker segments and without corrections of the earlier
    // edition's keys. It captures the turns, `storedLines` and, when the note
    // already had an edit (`hadEdit`), its raw timed lines.
    std::optional<SpeakerPieceProvider> speakerPieceProvider(const Message& message, const QString& storedLines,
                                                             bool hadEdit) const;

    // --- Edit saving -----------------------------------------------------------------
    // The speaker view's timed lines with its edited sentence spliced in; a
    // timeline given without text is an empty one.
    struct ReplacementTimeline {
        std::optional<QString> timestampedText;
    };
    // The one place a user's edit of a transcript is stored: the edit (blank
    // or the engine's own text removing it), timed lines that follow it,
    // speaker corrections kept on their lines, and the library saved. True
    // when stored or when there was nothing to store; false when refused or
    // not saved, and the note is then as it was. `editedRange` is the edited
    // stretch of the text shown before the edit, in user-perceived
    // characters; a negative or inverted one counts as unknown.
    bool saveTranscriptEdit(Message& message, const std::optional<QString>& editedText,
                            const std::optional<ReplacementTimeline>& replacementTimeline = std::nullopt,
                            const std::optional<CharacterRange>& editedRange = std::nullopt);
    // The same with the save awaited: the note holds the edit when it
    // returns, and the answer comes once the index has answered. A failed
    // save puts back only what this edit wrote, while the note still holds
    // it (a later edit made meanwhile is newer and stays).
    QCoro::Task<bool> saveTranscriptEditAwaited(std::shared_ptr<Message> message, std::optional<QString> editedText,
                                                std::optional<ReplacementTimeline> replacementTimeline = std::nullopt,
                                                std::optional<CharacterRange> editedRange = std::nullopt);
    // The note's timed lines rewritten around an edit of its shown text, or
    // nothing when the patch cannot be made (see library/projection).
    static std::optional<QString> localTimelinePatch(const QString& oldText, const QString& storedLines,
                                                     const QString& newText,
                                                     const std::optional<CharacterRange>& editedRange,
                                                     const std::optional<SpeakerPieceProvider>& speakerPieces);
    // The note's speaker blocks from its timed lines, turns, segments and
    // corrections; none without timed lines or turns.
    QList<DiarizationManagerAlignedSegment> speakerBlocks(const Message& message) const;
    // Whether a patched timeline keeps, whole, every stored line that does
    // not overlap the edited stretch of `oldText` (every line, for an empty
    // stretch).
    static bool spliceKeepsUntouchedLines(const QString& patchedLines, const QString& storedLines,
                                          const QString& oldText, const CharacterRange& editedRange);
    // Lines the edit added take the speaker of the moved sentence they were
    // typed into.
    void carrySpeakersToTypedLines(Message& message, const QList<DiarizationManagerAlignedSegment>& blocksBefore);

    // --- Library, import and media-recovery rules -----------------------------------
    // The note's permanent deletion is committed: the Recycle Bin refuses to restore it.
    bool hasPermanentDeletionMarker(const Message& note) const;
    // Opens the file manager on the filter's audio folder, created when missing;
    // nothing for all or when no folder can be named.
    void revealStorageFolder(MessageFilterOption filter);
    static TranscriptMediaRecoveryError makeTranscriptMediaRecoveryError(int code, const char* localizationKey,
                                                                        const char* englishDefault);
    // Throws TranscriptMediaRecoveryError (15: the duration disagrees, 16: the
    // tracks or the shape differ, 17: an unverified file with another name)
    // unless the picked video can be the note's.
    static void verifyVideoRelinkIdentity(const OriginalVideoSourceIdentity& picked, const Message& note,
                                          bool allowsUnverifiedMatch);

private:
    // The bulk deletions' move, then the emptied filter's reset.
    QCoro::Task<bool> moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes, MessageFilterOption emptiedFilter);

    VirevidState& m_state;
    VirevidStateServices& m_services;
};
