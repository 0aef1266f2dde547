#pragma once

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
    // Snapshots are taken at once on the GUI thread; the task resumes there
    // after the persistence queue has written.
    virtual QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) = 0;
    // Fire and forget; the outcome is only logged.
    virtual void enqueueMessagesSave(const QList<std::shared_ptr<Message>>& messages) = 0;
};
