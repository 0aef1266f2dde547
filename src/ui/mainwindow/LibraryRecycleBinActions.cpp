/*
 * Forwards the bin's queries and its restore and delete requests to the library's operations,
 * fetched from the lifecycle at the start of a call. When that pointer is null, the queries give
 * an empty list or false, and the requests give a task that finishes with the matching value for
 * no change. A caller can therefore await the result in either case.
 */
#include "ui/mainwindow/LibraryRecycleBinActions.h"

#include "library/record/Message.h"
#include "state/library/LibraryOperations.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/PermanentDeletion.h"

namespace {

// Gives the null branch of the conditional expressions below a task of the same type as the
// library's own, so there is no null or empty task to await.
QCoro::Task<PermanentDeletionOutcome> nothingDeleted() {
    co_return PermanentDeletionOutcome::unchanged;
}

QCoro::Task<bool> nothingRestored() {
    co_return false;
}

} // namespace

LibraryRecycleBinActions::LibraryRecycleBinActions(StateLibraryLifecycle& library) : m_library(library) {}

QList<std::shared_ptr<Message>> LibraryRecycleBinActions::recycleBinMessages() const {
    LibraryOperations* operations = m_library.operations();
    return operations ? operations->recycleBin().recycleBinMessages() : QList<std::shared_ptr<Message>>{};
}

bool LibraryRecycleBinActions::hasCommittedPermanentDeletion(const Message& note) const {
    LibraryOperations* operations = m_library.operations();
    // The null test comes first: without operations the answer is false and the note is not looked
    // at.
    return operations && operations->recycleBin().hasCommittedPermanentDeletion(note);
}

// The library's own tasks are handed on, not awaited here: they hold what
// they need, and run to their end should the page go meanwhile.
QCoro::Task<bool> LibraryRecycleBinActions::restoreFromRecycleBin(QUuid id) {
    LibraryOperations* operations = m_library.operations();
    return operations ? operations->recycleBin().restoreFromRecycleBin(id) : nothingRestored();
}

QCoro::Task<PermanentDeletionOutcome> LibraryRecycleBinActions::deleteFromRecycleBinPermanently(QUuid id) {
    LibraryOperations* operations = m_library.operations();
    return operations ? operations->permanentDeletion().permanentlyDeleteFromRecycleBin(id) : nothingDeleted();
}

QCoro::Task<PermanentDeletionOutcome> LibraryRecycleBinActions::emptyRecycleBin() {
    LibraryOperations* operations = m_library.operations();
    return operations ? operations->permanentDeletion().emptyRecycleBin() : nothingDeleted();
}
