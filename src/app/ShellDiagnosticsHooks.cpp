#include "app/ShellDiagnosticsHooks.h"

#include "diagnostics/PersistenceBenchmark.h"

ShellDiagnosticsHooks::ShellDiagnosticsHooks(Actions actions) : m_actions(std::move(actions)) {}

void ShellDiagnosticsHooks::startExecutableHashing() {
    if (m_actions.startExecutableHashing)
        m_actions.startExecutableHashing();
}

void ShellDiagnosticsHooks::checkCrashReportsAtLaunch() {
    if (m_actions.checkCrashReports)
        m_actions.checkCrashReports();
}

void ShellDiagnosticsHooks::printPersistenceSummary(const QString& label) {
    PersistenceBenchmark::shared().printSummary(label);
}
