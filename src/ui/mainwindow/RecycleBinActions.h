#pragma once

#include "state/library/recycle/PermanentDeletionOutcome.h"

#include <QList>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <memory>

class Message;

// What the Recycle Bin page asks of the library: the notes in the bin and
// the ways out of it. GUI thread.
class RecycleBinActions {
public:
    virtual ~RecycleBinActions() = default;

    // Latest deletion first; notes without a deletion time last.
    virtual QList<std::shared_ptr<Message>> recycleBinMessages() const = 0;
    // The note's permanent deletion is already committed: it must not come back.
    virtual bool hasCommittedPermanentDeletion(const Message& note) const = 0;
    // False when nothing changed. The note is live again when it returns;
    // the answer comes once the index has answered.
    virtual QCoro::Task<bool> restoreFromRecycleBin(QUuid id) = 0;
    virtual QCoro::Task<PermanentDeletionOutcome> deleteFromRecycleBinPermanently(QUuid id) = 0;
    virtual QCoro::Task<PermanentDeletionOutcome> emptyRecycleBin() = 0;
};
