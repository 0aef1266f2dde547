#pragma once

#include "core/LocalizedText.h"
#include "state/library/LibraryContext.h"

#include <QList>
#include <QUuid>

#include <memory>

class Message;

inline constexpr LocalizedText kRestoreRefusedCommittedDeletionText{
    "LibraryRecycleBin", "This item already has a committed permanent-deletion request and cannot be restored."};
inline constexpr LocalizedText kRestoreFailedText{
    "LibraryRecycleBin", "The action could not be completed. The item and its recording were left unchanged."};
inline constexpr LocalizedText kAudioImportIncompleteText{"LibraryRecycleBin", "audio.import.incomplete.title",
                                                          "Audio import did not finish", "Audio import did not finish"};

// Moving notes into the Recycle Bin and back. Each change is saved at once
// with the blocking save and undone when that save fails, so the list in
// memory never shows what the index does not hold. GUI thread.
class LibraryRecycleBin {
public:
    explicit LibraryRecycleBin(LibraryContext context);

    // The deleted notes, latest deletion first; notes without a deletion
    // time last, each group in list order.
    QList<std::shared_ptr<Message>> recycleBinMessages() const;
    // False when none of the notes was live, or the save failed.
    bool moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes);
    bool restoreFromRecycleBin(const QUuid& id);
    // A meeting discard marker or a media deletion marker exists for the
    // note: its deletion is committed and it must not be restored.
    bool hasCommittedPermanentDeletion(const Message& note) const;

private:
    LibraryContext m_context;
};
