#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What the user is shown while a model loads. Only the two preparation
// phases change any text.
enum class ModelLoadDiagnosticPhase { loading, firstOptimization, suspectedRepeatedOptimization, timedOut, failed, ready };

QString modelLoadDiagnosticPhaseRawText(ModelLoadDiagnosticPhase phase);
// Only the exact raw texts.
std::optional<ModelLoadDiagnosticPhase> modelLoadDiagnosticPhaseFromRaw(QStringView raw);

// The loading line, always present.
QString modelLoadDiagnosticPhaseLoadingText(ModelLoadDiagnosticPhase phase);
// The secondary line under it; empty for the phases that have none.
std::optional<QString> modelLoadDiagnosticPhaseGuidanceText(ModelLoadDiagnosticPhase phase);
