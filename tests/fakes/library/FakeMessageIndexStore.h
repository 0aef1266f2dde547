#pragma once

#include "library/record/Message.h"
#include "library/storage/MessageIndexStore.h"

#include <QList>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class Message;

// The note index's save entry points, scripted. Blocking saves answer
// `blockingSaveSucceeds` at once; a background save waits until the test
// completes it (oldest first), unless `backgroundSaveResult` answers at once.
class FakeMessageIndexStore final : public MessageIndexStore {
public:
    struct BlockingSave {
        QList<std::shared_ptr<Message>> messages;
        bool freshSnapshots = false;
        // The notes' texts as they were saved.
        QStringList texts;
        // Asked to leave the index whole in its file.
        bool wholeFile = false;
    };

    bool saveMessages(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots) override {
        blockingSaves.push_back({messages, freshSnapshots, textsOf(messages)});
        if (blockingSaveSucceeds && nextSaveUsesFallback)
            ++fallbackWrites;
        return blockingSaveSucceeds;
    }
    bool saveWholeIndex(const QList<std::shared_ptr<Message>>& messages) override {
        const bool saved = saveMessages(messages, true);
        blockingSaves.back().wholeFile = true;
        return saved;
    }

    QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) override;

    void enqueueMessagesSave(const QList<std::shared_ptr<Message>>& messages) override {
        enqueuedSaves.append(messages);
        enqueuedSaveTexts.append(textsOf(messages));
    }

    bool indexHoldsMessages(const QList<std::shared_ptr<Message>>& messages) const override {
        return holdsList && *holdsList == messages;
    }
    std::uint64_t nonDurableFallbackWriteCount() const override { return fallbackWrites; }
    bool lastSaveFailedForLackOfSpace() const override { return lastSaveOutOfSpace; }

    // Background saves that started and still wait for their answer.
    int waitingBackgroundSaves() const { return static_cast<int>(m_waiting.size()); }

    // Resumes the oldest waiting background save with `succeeded`; false when
    // none waits.
    bool completeBackgroundSave(bool succeeded) {
        if (m_waiting.empty())
            return false;
        const std::shared_ptr<Waiter> waiter = m_waiting.front();
        m_waiting.pop_front();
        waiter->result = succeeded;
        waiter->handle.resume();
        return true;
    }

    bool blockingSaveSucceeds = true;
    // What the store says of the last failed save.
    bool lastSaveOutOfSpace = false;
    // Bumped by a blocking save when `nextSaveUsesFallback` is set.
    std::uint64_t fallbackWrites = 0;
    bool nextSaveUsesFallback = false;
    std::optional<bool> backgroundSaveResult;
    // The list the index is said to hold; none holds nothing.
    std::optional<QList<std::shared_ptr<Message>>> holdsList;
    std::vector<BlockingSave> blockingSaves;
    QList<QList<std::shared_ptr<Message>>> backgroundSaves;
    QList<QList<std::shared_ptr<Message>>> enqueuedSaves;
    // The notes' texts as each background or enqueued save was asked for.
    QList<QStringList> backgroundSaveTexts;
    QList<QStringList> enqueuedSaveTexts;

private:
    static QStringList textsOf(const QList<std::shared_ptr<Message>>& messages) {
        QStringList texts;
        for (const std::shared_ptr<Message>& note : messages)
            texts.append(note->text());
        return texts;
    }

    struct Waiter {
        std::coroutine_handle<> handle;
        bool result = false;
    };

    struct Completion {
        FakeMessageIndexStore* store;
        std::shared_ptr<Waiter> waiter;

        bool await_ready() {
            if (!store->backgroundSaveResult)
                return false;
            waiter->result = *store->backgroundSaveResult;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) {
            waiter->handle = handle;
            store->m_waiting.push_back(waiter);
        }
        bool await_resume() const { return waiter->result; }
    };

    std::deque<std::shared_ptr<Waiter>> m_waiting;
};
