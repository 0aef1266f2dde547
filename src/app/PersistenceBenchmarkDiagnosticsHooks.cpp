/*
 * Forwards the label to the shared benchmark, which prints the summary.
 */
#include "app/PersistenceBenchmarkDiagnosticsHooks.h"

#include "diagnostics/PersistenceBenchmark.h"

void PersistenceBenchmarkDiagnosticsHooks::printPersistenceSummary(const QString& label) {
    PersistenceBenchmark::shared().printSummary(label);
}
