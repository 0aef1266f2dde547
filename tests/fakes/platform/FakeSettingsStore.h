/*
 * Serves settings from a map and logs the keys passed to contains, value, setValue and remove.
 * Tests prepare values through the constructor or seed, which stay out of the log, let the code
 * under test run, then compare the logs. One mutex covers values, logs and scripted results, and
 * the getters return copies, so a result stays steady while other threads go on writing.
 */
#pragma once

#include "platform/settings/SettingsStore.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

#include <mutex>

// In-memory settings that remember which keys were written, removed and
// read, so tests can assert that nothing else was touched. Locked as the real
// store is: engines write their markers from worker threads while the test's
// thread reads.
class FakeSettingsStore final : public SettingsStore {
public:
    FakeSettingsStore() = default;
    explicit FakeSettingsStore(QMap<QString, QVariant> initial) : m_values(std::move(initial)) {}
    // Tests start over by assigning a fresh store; the lock is never copied.
    FakeSettingsStore(const FakeSettingsStore& other) { *this = other; }
    FakeSettingsStore& operator=(const FakeSettingsStore& other) {
        // Needed for more than speed: locking the same mutex twice below would be undefined
        // behaviour.
        if (this == &other)
            return *this;
        // Takes both locks together without risk of deadlock, even if two stores are assigned to
        // each other at once.
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_values = other.m_values;
        m_writes = other.m_writes;
        m_removals = other.m_removals;
        m_reads = other.m_reads;
        m_syncCount = other.m_syncCount;
        m_failSync = other.m_failSync;
        m_readState = other.m_readState;
        return *this;
    }

    // "Read fine" unless a test says otherwise.
    ReadState readState() const override {
        std::lock_guard lock(m_mutex);
        return m_readState;
    }
    bool contains(const QString& key) const override {
        std::lock_guard lock(m_mutex);
        // Asking whether a key exists counts as a read, found or not.
        m_reads.append(key);
        return m_values.contains(key);
    }
    QVariant value(const QString& key) const override {
        std::lock_guard lock(m_mutex);
        m_reads.append(key);
        // An absent key gives an invalid QVariant.
        return m_values.value(key);
    }
    void setValue(const QString& key, const QVariant& value) override {
        std::lock_guard lock(m_mutex);
        m_writes.append(key);
        m_values.insert(key, value);
    }
    void remove(const QString& key) override {
        std::lock_guard lock(m_mutex);
        // Logged even when the key was not there.
        m_removals.append(key);
        m_values.remove(key);
    }
    QStringList allKeys() const override {
        std::lock_guard lock(m_mutex);
        // Listing the keys leaves no trace in the reads.
        return m_values.keys();
    }
    bool sync() override {
        std::lock_guard lock(m_mutex);
        // Failed syncs count too; the values stay as they are either way.
        ++m_syncCount;
        return !m_failSync;
    }

    // Scripting and inspection.
    void seed(const QString& key, const QVariant& value) {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
    }
    QStringList writes() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    QStringList removals() const {
        std::lock_guard lock(m_mutex);
        return m_removals;
    }
    QStringList reads() const {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    // Forgets the keys logged so far, for instance after a set-up phase, but keeps the values and
    // the sync count.
    void clearLog() {
        std::lock_guard lock(m_mutex);
        m_writes.clear();
        m_removals.clear();
        m_reads.clear();
    }
    int syncCount() const {
        std::lock_guard lock(m_mutex);
        return m_syncCount;
    }
    void setFailSync(bool fail) {
        std::lock_guard lock(m_mutex);
        m_failSync = fail;
    }
    // Changes only what readState() reports; stored values can still be read.
    void setReadState(ReadState state) {
        std::lock_guard lock(m_mutex);
        m_readState = state;
    }
    QMap<QString, QVariant> values() const {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QVariant> m_values;
    QStringList m_writes;
    QStringList m_removals;
    // Mutable because the const lookups append to it.
    mutable QStringList m_reads;
    int m_syncCount = 0;
    bool m_failSync = false;
    ReadState m_readState = ReadState::read;
};
