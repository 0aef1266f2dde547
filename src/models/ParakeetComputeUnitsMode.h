#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

// The compute units the Parakeet model is loaded for. Both modes run on the
// CPU here; the mode still decides the fallback bookkeeping.
enum class ParakeetComputeUnitsMode { standard, gpuFallback };

// "cpuAndNeuralEngine", "cpuAndGPU".
QString parakeetComputeUnitsModeRawText(ParakeetComputeUnitsMode mode);
// Only the exact raw texts.
std::optional<ParakeetComputeUnitsMode> parakeetComputeUnitsModeFromRaw(QStringView raw);

inline std::size_t qHash(ParakeetComputeUnitsMode mode, std::size_t seed = 0) noexcept {
    return qHash(parakeetComputeUnitsModeRawText(mode), seed);
}
