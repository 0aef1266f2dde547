/*
 * Guards a note's cached snapshot, row and generation with one process-wide mutex, taken in each
 * method. A store hands in the generation its value was built from, and advance makes stores still
 * under way miss.
 */
#include "library/record/MessagePersistenceSlot.h"

#include <mutex>

namespace {

// One lock for the save state of every note, created on first use.
std::mutex& persistenceSlotLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

MessagePersistenceSlot::Snapshot MessagePersistenceSlot::snapshot() const {
    std::lock_guard lock(persistenceSlotLock());
    return m_snapshot;
}

MessageIndexRowRef MessagePersistenceSlot::row() const {
    std::lock_guard lock(persistenceSlotLock());
    return m_row;
}

void MessagePersistenceSlot::read(Snapshot& snapshot, MessageIndexRowRef& row) const {
    std::lock_guard lock(persistenceSlotLock());
    snapshot = m_snapshot;
    row = m_row;
}

bool MessagePersistenceSlot::storeSnapshot(Snapshot snapshot, quint64 generationWhenBuilt) {
    std::lock_guard lock(persistenceSlotLock());
    // Built at generation 5 and stored after one advance, the value meets 6 and is dropped,
    // leaving the caches as they were.
    if (m_generation != generationWhenBuilt)
        return false;
    // The old snapshot is released after the lock, with the argument.
    m_snapshot.swap(snapshot);
    return true;
}

bool MessagePersistenceSlot::storeRow(MessageIndexRowRef row, quint64 generationWhenBuilt) {
    // Declared before the lock and so destroyed after it: when this is the last reference, freeing
    // the snapshot does not hold up other notes.
    Snapshot released;
    std::lock_guard lock(persistenceSlotLock());
    if (m_generation != generationWhenBuilt)
        return false;
    m_row = row;
    m_snapshot.swap(released);
    return true;
}

void MessagePersistenceSlot::clear() {
    Snapshot released;
    std::lock_guard lock(persistenceSlotLock());
    m_row = {};
    m_snapshot.swap(released);
}

quint64 MessagePersistenceSlot::advance() {
    Snapshot released;
    std::lock_guard lock(persistenceSlotLock());
    ++m_generation; // unsigned: wraps at 2^64
    m_row = {};
    m_snapshot.swap(released);
    return m_generation;
}
