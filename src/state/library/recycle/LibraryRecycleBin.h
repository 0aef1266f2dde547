#pragma once

#include "core/LocalizedText.h"
#include "state/library/LibraryContext.h"

#include <QList>
#include <QUuid>
#include <QCoro/QCoroFwd>

#include <memory>
#include <optional>

class Message;

inline constexpr LocalizedText kRestoreRefusedCommittedDeletionText{
    "LibraryRecycleBin", "This item already has a committed permanent-deletion request and cannot be restored."};
inline constexpr LocalizedText kRestoreFailedText{
    "LibraryRecycleBin", "The action could not be completed. The item and its recording were left unchanged."};
inline constexpr LocalizedText kAudioImportIncompleteText{"LibraryRecycleBin", "audio.import.incomplete.title",
                                                          "Audio import did not finish", "Audio import did not finish"};

// Moving notes into the Recycle Bin and back. Each change is saved at once
// (with the blocking save, or awaited) and undone when that save fails, so
// the list in memory never keeps what the index does not hold. GUI thread.
class LibraryRecycleBin {
public:
    explicit LibraryRecycleBin(LibraryContext context);

    // The deleted notes, latest deletion first; notes without a deletion
    // time last, each group in list order.
    QList<std::shared_ptr<Message>> recycleBinMessages() const;
    // False when none of the notes was live, or the save failed.
    bool moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes);
    // The same with the save awaited: the notes are marked at once; their
    // work is stopped, or the marks undone, once the index has answered, and
    // only on notes still as this move left them.
    QCoro::Task<bool> moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes);
    // The note is live again when it returns; the save is awaited, and a
    // failed one takes the restore back while the note is still as it left
    // it. False when nothing was restored or the save failed.
    QCoro::Task<bool> restoreFromRecycleBin(QUuid id);
    // A meeting discard marker or a media deletion marker exists for the
    // note: its deletion is committed and it must not be restored.
    bool hasCommittedPermanentDeletion(const Message& note) const;

private:
    struct RecycleMove;
    std::optional<RecycleMove> markMovedToRecycleBin(const QList<std::shared_ptr<Message>>& notes);
    // What follows the move's save: the work on its notes stopped, or the
    // marks undone; answers whether the move is committed.
    bool settleRecycleMove(const RecycleMove& move, bool saved);

    LibraryContext m_context;
};
