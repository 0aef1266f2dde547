#pragma once

#include <QString>
#include <QStringList>

// One list of calls that several fakes write to, so a test can check the
// order of calls across services.
class CallRecorder {
public:
    void record(const QString& call) { m_calls.append(call); }
    QStringList calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

private:
    QStringList m_calls;
};

// A fake's own list of calls, each also written to the shared recorder when
// one is given.
class CallLog {
public:
    explicit CallLog(CallRecorder* recorder = nullptr) : m_recorder(recorder) {}

    void note(const QString& call) {
        m_calls.append(call);
        if (m_recorder)
            m_recorder->record(call);
    }
    QStringList calls() const { return m_calls; }
    int count(const QString& call) const { return static_cast<int>(m_calls.count(call)); }
    // Forgets this fake's calls only; the shared recorder keeps its own.
    void clear() { m_calls.clear(); }

private:
    CallRecorder* m_recorder = nullptr;
    QStringList m_calls;
};
