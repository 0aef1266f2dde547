#pragma once

#include "ui/mainwindow/RecycleBinActions.h"

class StateLibraryLifecycle;

// The Recycle Bin and the permanent deletion of the library's operations on
// the app-wide state. The operations are asked for at every call, since
// they are rebuilt when a state is attached and gone with it; without them
// the bin is empty and nothing changes. GUI thread.
class LibraryRecycleBinActions final : public RecycleBinActions {
public:
    explicit LibraryRecycleBinActions(StateLibraryLifecycle& library);

    QList<std::shared_ptr<Message>> recycleBinMessages() const override;
    bool hasCommittedPermanentDeletion(const Message& note) const override;
    QCoro::Task<bool> restoreFromRecycleBin(QUuid id) override;
    QCoro::Task<PermanentDeletionOutcome> deleteFromRecycleBinPermanently(QUuid id) override;
    QCoro::Task<PermanentDeletionOutcome> emptyRecycleBin() override;

private:
    StateLibraryLifecycle& m_library;
};
