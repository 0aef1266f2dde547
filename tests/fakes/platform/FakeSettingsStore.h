#pragma once

#include "platform/settings/SettingsStore.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

// In-memory settings that remember which keys were written, removed and
// read, so tests can assert that nothing else was touched.
class FakeSettingsStore final : public SettingsStore {
public:
    FakeSettingsStore() = default;
    explicit FakeSettingsStore(QMap<QString, QVariant> initial) : m_values(std::move(initial)) {}

    // "Read fine" unless a test says otherwise.
    ReadState readState() const override { return m_readState; }
    bool contains(const QString& key) const override {
        m_reads.append(key);
        return m_values.contains(key);
    }
    QVariant value(const QString& key) const override {
        m_reads.append(key);
        return m_values.value(key);
    }
    void setValue(const QString& key, const QVariant& value) override {
        m_writes.append(key);
        m_values.insert(key, value);
    }
    void remove(const QString& key) override {
        m_removals.append(key);
        m_values.remove(key);
    }
    QStringList allKeys() const override { return m_values.keys(); }
    bool sync() override {
        ++m_syncCount;
        return !m_failSync;
    }

    // Scripting and inspection.
    void seed(const QString& key, const QVariant& value) { m_values.insert(key, value); }
    QStringList writes() const { return m_writes; }
    QStringList removals() const { return m_removals; }
    QStringList reads() const { return m_reads; }
    void clearLog() {
        m_writes.clear();
        m_removals.clear();
        m_reads.clear();
    }
    int syncCount() const { return m_syncCount; }
    void setFailSync(bool fail) { m_failSync = fail; }
    void setReadState(ReadState state) { m_readState = state; }
    QMap<QString, QVariant> values() const { return m_values; }

private:
    QMap<QString, QVariant> m_values;
    QStringList m_writes;
    QStringList m_removals;
    mutable QStringList m_reads;
    int m_syncCount = 0;
    bool m_failSync = false;
    ReadState m_readState = ReadState::read;
};
