/*
 * Forwards launch diagnostics to the actions given at construction, testing each one first because
 * calling an empty std::function throws, and sends summaries to the shared benchmark.
 */
#include "app/ShellDiagnosticsHooks.h"

#include "diagnostics/PersistenceBenchmark.h"

ShellDiagnosticsHooks::ShellDiagnosticsHooks(Actions actions) : m_actions(std::move(actions)) {}

void ShellDiagnosticsHooks::prepareBuildProvenance() {
    if (m_actions.prepareBuildProvenance)
        m_actions.prepareBuildProvenance();
}

void ShellDiagnosticsHooks::checkCrashReportsAtLaunch() {
    if (m_actions.checkCrashReports)
        m_actions.checkCrashReports();
}

void ShellDiagnosticsHooks::printPersistenceSummary(const QString& label) {
    PersistenceBenchmark::shared().printSummary(label);
}
