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
