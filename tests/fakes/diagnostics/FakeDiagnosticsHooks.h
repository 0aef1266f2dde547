#pragma once

#include "diagnostics/DiagnosticsHooks.h"
#include "fakes/CallRecorder.h"

// Records "diagnostics.<operation>" in its own list and in the shared recorder
// when one is given.
class FakeDiagnosticsHooks final : public DiagnosticsHooks {
public:
    explicit FakeDiagnosticsHooks(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void prepareBuildProvenance() override { m_log.note(QStringLiteral("diagnostics.prepareBuildProvenance")); }
    void checkCrashReportsAtLaunch() override { m_log.note(QStringLiteral("diagnostics.checkCrashReportsAtLaunch")); }
    void printPersistenceSummary(const QString& label) override {
        m_log.note(QStringLiteral("diagnostics.printPersistenceSummary(%1)").arg(label));
    }

    QStringList calls() const { return m_log.calls(); }

private:
    CallLog m_log;
};
