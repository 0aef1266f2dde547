#pragma once

#include "diagnostics/DiagnosticsHooks.h"

// The diagnostics calls of the shell as far as the persistence benchmark
// answers them: its summary. Executable hashing and crash reports do nothing
// until the diagnostics report and the crash reporter exist.
class PersistenceBenchmarkDiagnosticsHooks final : public DiagnosticsHooks {
public:
    void startExecutableHashing() override {}
    void checkCrashReportsAtLaunch() override {}
    // PersistenceBenchmark::shared()'s summary under the label.
    void printPersistenceSummary(const QString& label) override;
};
