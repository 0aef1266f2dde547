/*
 * Numbers the runs and compares the number asked to abort with the number running; the library's
 * poll reaches that comparison through abortCallback.
 */
#include "recognition/virevid/VirevidAbortLedger.h"

quint64 VirevidAbortLedger::reserveOperation() {
    std::lock_guard lock(m_lock);
    return ++m_nextOperation;
}

quint64 VirevidAbortLedger::begin(std::optional<quint64> operation) {
    std::lock_guard lock(m_lock);
    // A given number does not move the counter: after reserveOperation returned 1, a begin without
    // a number takes 2.
    const quint64 number = operation ? *operation : ++m_nextOperation;
    m_activeOperation = number;
    return number;
}

void VirevidAbortLedger::requestAbortOfActiveOperation() {
    std::lock_guard lock(m_lock);
    if (m_activeOperation)
        m_abortRequestedFor = m_activeOperation;
}

void VirevidAbortLedger::requestAbort(quint64 operation) {
    std::lock_guard lock(m_lock);
    m_abortRequestedFor = operation;
}

bool VirevidAbortLedger::isAbortRequested() const {
    std::lock_guard lock(m_lock);
    // Two empty optionals compare equal, so without the first test an idle ledger would report an
    // abort.
    return m_activeOperation && m_abortRequestedFor == m_activeOperation;
}

bool VirevidAbortLedger::abortCallback(void* ledger) {
    return static_cast<const VirevidAbortLedger*>(ledger)->isAbortRequested();
}

void VirevidAbortLedger::finish(quint64 operation) {
    std::lock_guard lock(m_lock);
    // Both numbers are compared first, so a late finish of one run leaves another run and its
    // abort alone.
    if (m_activeOperation == operation)
        m_activeOperation.reset();
    if (m_abortRequestedFor == operation)
        m_abortRequestedFor.reset();
}

std::optional<quint64> VirevidAbortLedger::activeOperation() const {
    std::lock_guard lock(m_lock);
    return m_activeOperation;
}
