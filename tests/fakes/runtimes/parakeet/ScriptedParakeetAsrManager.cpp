/*
 * Records the run and answers with the preset result; no decoding happens.
 */
#include "fakes/runtimes/parakeet/ScriptedParakeetAsrManager.h"

QCoro::Task<ParakeetAsrResult>
ScriptedParakeetAsrManager::transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun run) {
    m_dualDecodeRuns.push_back(run);
    co_return dualDecodeResult;
}
