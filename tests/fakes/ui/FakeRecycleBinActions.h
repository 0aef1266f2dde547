#pragma once

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "ui/mainwindow/RecycleBinActions.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The Recycle Bin over the state's own note list: the notes marked deleted,
// latest deletion first. A restore puts the note back as the library does;
// each deletion and emptying waits until the test answers it with
// finishDeletion() or finishEmptying(). Everything asked is recorded.
class FakeRecycleBinActions final : public RecycleBinActions {
public:
    explicit FakeRecycleBinActions(VirevidState& state) : m_state(state) {}

    QSet<QUuid> committedDeletions;
    bool restoreSucceeds = true;
    // The next restore, deletion or emptying throws.
    bool throwNext = false;
    QStringList calls;

    QList<std::shared_ptr<Message>> recycleBinMessages() const override {
        QList<std::shared_ptr<Message>> bin;
        for (const std::shared_ptr<Message>& note : m_state.messages()) {
            if (note->isDeleted())
                bin.append(note);
        }
        std::stable_sort(bin.begin(), bin.end(), [](const auto& a, const auto& b) {
            return a->deletedAt().value_or(-1e300) > b->deletedAt().value_or(-1e300);
        });
        return bin;
    }

    bool hasCommittedPermanentDeletion(const Message& note) const override {
        return committedDeletions.contains(note.id());
    }

    // Answers at once.
    QCoro::Task<bool> restoreFromRecycleBin(QUuid id) override {
        calls << QStringLiteral("restore ") + id.toString(QUuid::WithoutBraces);
        throwIfAsked();
        const std::shared_ptr<Message> note = find(id);
        if (!restoreSucceeds || !note || !note->isDeleted())
            co_return false;
        note->setIsDeleted(false);
        note->setDeletedAt(std::nullopt);
        m_state.refreshMessageIndexCaches();
        co_return true;
    }

    QCoro::Task<PermanentDeletionOutcome> deleteFromRecycleBinPermanently(QUuid id) override {
        calls << QStringLiteral("delete ") + id.toString(QUuid::WithoutBraces);
        throwIfAsked();
        auto gate = std::make_shared<Gate>();
        m_deletions.append({id, gate});
        return waitFor(gate);
    }

    QCoro::Task<PermanentDeletionOutcome> emptyRecycleBin() override {
        calls << QStringLiteral("empty");
        throwIfAsked();
        auto gate = std::make_shared<Gate>();
        m_emptyings.append(gate);
        return waitFor(gate);
    }

    int pendingDeletions() const { return static_cast<int>(m_deletions.size()); }
    int pendingEmptyings() const { return static_cast<int>(m_emptyings.size()); }

    // Answers the oldest waiting deletion of the note; a note that went
    // leaves the state's list first, as the library's deletion does.
    void finishDeletion(const QUuid& id, PermanentDeletionOutcome outcome) {
        const auto waiting = std::find_if(m_deletions.begin(), m_deletions.end(),
                                          [&](const Deletion& deletion) { return deletion.id == id; });
        if (waiting == m_deletions.end())
            throw std::logic_error("no deletion of that note waits");
        const std::shared_ptr<Gate> gate = waiting->gate;
        m_deletions.erase(waiting);
        if (outcome != PermanentDeletionOutcome::unchanged)
            removeFromState({id});
        gate->resolve(outcome);
    }

    // Answers the oldest waiting emptying; `gone` leave the state's list first.
    void finishEmptying(PermanentDeletionOutcome outcome, const QSet<QUuid>& gone = {}) {
        if (m_emptyings.isEmpty())
            throw std::logic_error("no emptying waits");
        const std::shared_ptr<Gate> gate = m_emptyings.takeFirst();
        removeFromState(gone);
        gate->resolve(outcome);
    }

private:
    struct Gate {
        std::optional<PermanentDeletionOutcome> outcome;
        std::coroutine_handle<> waiter;

        void resolve(PermanentDeletionOutcome value) {
            outcome = value;
            if (waiter)
                std::exchange(waiter, {}).resume();
        }
    };
    // Awaiters may be copied on their way into the coroutine; the gate they
    // share is not.
    struct GateAwaiter {
        std::shared_ptr<Gate> gate;

        bool await_ready() const noexcept { return gate->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { gate->waiter = handle; }
        PermanentDeletionOutcome await_resume() const { return *gate->outcome; }
    };
    struct Deletion {
        QUuid id;
        std::shared_ptr<Gate> gate;
    };

    // A named awaiter: GCC 12 destroys a temporary with a destructor inside
    // a co_await expression twice.
    static QCoro::Task<PermanentDeletionOutcome> waitFor(std::shared_ptr<Gate> gate);

    void throwIfAsked() {
        if (std::exchange(throwNext, false))
            throw std::runtime_error("scripted library failure");
    }

    std::shared_ptr<Message> find(const QUuid& id) const {
        for (const std::shared_ptr<Message>& note : m_state.messages()) {
            if (note->id() == id)
                return note;
        }
        return nullptr;
    }

    void removeFromState(const QSet<QUuid>& ids) {
        if (ids.isEmpty())
            return;
        QList<std::shared_ptr<Message>> kept = m_state.messages();
        kept.removeIf([&](const std::shared_ptr<Message>& note) { return ids.contains(note->id()); });
        // As the library's permanent deletion does: the list, then the caches.
        m_state.setMessages(kept);
        m_state.refreshMessageIndexCaches();
    }

    VirevidState& m_state;
    QList<Deletion> m_deletions;
    QList<std::shared_ptr<Gate>> m_emptyings;
};
