#pragma once

#include <cstdint>

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

class Message;

// The save entry points of the note index, as the app-wide state reaches
// them. The library store implements it; saves never throw: each answers
// whether the index now holds the list (or a newer one).
class MessageIndexStore {
public:
    virtual ~MessageIndexStore() = default;
    // Blocks until the write is done.
    virtual bool saveMessages(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots) = 0;
    // As saveMessages with fresh snapshots, leaving the whole index in its
    // file (no journal beside it): the quit's save, after which the folder
    // is left to other programs.
    virtual bool saveWholeIndex(const QList<std::shared_ptr<Message>>& messages) {
        return saveMessages(messages, true);
    }
    // Snapshots are taken at once on the GUI thread; the task resumes there
    // after the persistence queue has written.
    virtual QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) = 0;
    // Fire and forget; the outcome is only logged. The store may leave it to
    // the next save built soon after, which holds the list as it is then.
    virtual void enqueueMessagesSave(const QList<std::shared_ptr<Message>>& messages) = 0;
    // Whether the index on disk is known to hold exactly this list: the same
    // notes in the same order, none of their stored fields assigned since
    // the load or save that put them there, and the file untouched since.
    // False whenever that cannot be told for certain. GUI thread.
    virtual bool indexHoldsMessages(const QList<std::shared_ptr<Message>>& messages) const = 0;
    // How many index writes had to use the non-durable fallback method in
    // this process; read under the diagnostics' own lock.
    virtual std::uint64_t nonDurableFallbackWriteCount() const = 0;
    // Whether the last save that failed did so because the disk is full, so
    // that whoever saw it fail can say so. Asked right after a blocking save
    // answered false: the saves run one at a time, so that one failed last.
    virtual bool lastSaveFailedForLackOfSpace() const = 0;
};
