#pragma once

#include <QtGlobal>

#include <mutex>
#include <optional>

// The operation numbers of one Virevid engine object's runs and the aborts
// asked of them. A run registers its number as it enters the library and
// clears it when it ends; an abort is in force while the number asked for is
// the one running, so a request can never reach a later run.
//
// Any thread: the dispatch asks for aborts, the library polls them while it
// decodes. Every field is read and written under the lock.
class VirevidAbortLedger {
public:
    // A number for a run that is not yet registered: the transcription
    // dispatch takes one before it starts, so that its cancel can name the
    // run before the run begins. Wraps at 2^64.
    quint64 reserveOperation();

    // Registers a run: under `operation` when given, else under a fresh
    // number. Returns the number.
    quint64 begin(std::optional<quint64> operation);

    // Marks the running operation, if any, to be aborted.
    void requestAbortOfActiveOperation();
    // Marks `operation` to be aborted, whether it runs yet or not; it is in
    // force from the moment that run begins until it finishes.
    void requestAbort(quint64 operation);

    bool isAbortRequested() const;
    // The library's abort callback, with the ledger as its user data.
    static bool abortCallback(void* ledger);

    // Ends the run of `operation`: clears it, and an abort asked for it.
    void finish(quint64 operation);

    std::optional<quint64> activeOperation() const;

private:
    mutable std::mutex m_lock;
    quint64 m_nextOperation = 0;
    std::optional<quint64> m_activeOperation;
    std::optional<quint64> m_abortRequestedFor;
};
