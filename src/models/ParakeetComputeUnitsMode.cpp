/*
 * Maps each compute-units mode to its raw text and back; the reverse lookup reuses the forward
 * function, so the texts are spelled in one place.
 */
#include "models/ParakeetComputeUnitsMode.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

QString parakeetComputeUnitsModeRawText(ParakeetComputeUnitsMode mode) {
    switch (mode) {
    case ParakeetComputeUnitsMode::standard: return u"cpuAndNeuralEngine"_s;
    case ParakeetComputeUnitsMode::gpuFallback: return u"cpuAndGPU"_s;
    }
    // Only a value outside the enum gets here; it gives a null string.
    return {};
}

std::optional<ParakeetComputeUnitsMode> parakeetComputeUnitsModeFromRaw(QStringView raw) {
    return valueFromRawText<ParakeetComputeUnitsMode>(
        {ParakeetComputeUnitsMode::standard, ParakeetComputeUnitsMode::gpuFallback}, raw,
        parakeetComputeUnitsModeRawText);
}
