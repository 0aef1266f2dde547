#pragma once

#include "diagnostics/DiagnosticsHooks.h"

#include <functional>

// The diagnostics calls of the shell: the build provenance's preparation and the
// crash-report check as the composition root hands them in, and the
// persistence benchmark's summary. An action left empty does nothing.
class ShellDiagnosticsHooks final : public DiagnosticsHooks {
public:
    struct Actions {
        std::function<void()> prepareBuildProvenance;
        // Does its work at most once per launch, whoever calls first.
        std::function<void()> checkCrashReports;
    };

    explicit ShellDiagnosticsHooks(Actions actions = {});

    void prepareBuildProvenance() override;
    void checkCrashReportsAtLaunch() override;
    // PersistenceBenchmark::shared()'s summary under the label.
    void printPersistenceSummary(const QString& label) override;

private:
    Actions m_actions;
};
