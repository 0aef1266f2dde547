#pragma once

#include "diagnostics/DiagnosticsHooks.h"

#include <QStringList>

// Records "diagnostics.<operation>" in its own list and in a shared call list
// when one is given.
class FakeDiagnosticsHooks final : public DiagnosticsHooks {
public:
    explicit FakeDiagnosticsHooks(QStringList* sharedCalls = nullptr) : m_shared(sharedCalls) {}

    void startExecutableHashing() override { note(QStringLiteral("diagnostics.startExecutableHashing")); }
    void checkCrashReportsAtLaunch() override { note(QStringLiteral("diagnostics.checkCrashReportsAtLaunch")); }
    void printPersistenceSummary(const QString& label) override {
        note(QStringLiteral("diagnostics.printPersistenceSummary(%1)").arg(label));
    }

    QStringList calls() const { return m_calls; }

private:
    void note(const QString& call) {
        m_calls.append(call);
        if (m_shared)
            m_shared->append(call);
    }

    QStringList* m_shared = nullptr;
    QStringList m_calls;
};
