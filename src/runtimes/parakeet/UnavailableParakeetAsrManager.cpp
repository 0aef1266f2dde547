/*
 * Answers for a recognition manager in a program without the toolkit: work that needs a model
 * ignores its arguments and throws runtimeUnavailable, with the name of the operation for the log.
 * Only making another manager succeeds.
 */
#include "runtimes/parakeet/UnavailableParakeetAsrManager.h"

#include "runtimes/parakeet/ParakeetRuntimeError.h"

std::unique_ptr<ParakeetAsrManager> UnavailableParakeetAsrManager::makeManagerSharingModels() const {
    return std::make_unique<UnavailableParakeetAsrManager>();
}

std::unique_ptr<ParakeetDecoderState> UnavailableParakeetAsrManager::makeDecoderState(int) const {
    throw ParakeetRuntimeError::runtimeUnavailable(u"decoder state");
}

ParakeetWindowHypothesis UnavailableParakeetAsrManager::inferWindow(const ParakeetWindowInput&, ParakeetDecoderState&,
                                                                    std::stop_token) {
    throw ParakeetRuntimeError::runtimeUnavailable(u"window inference");
}

QString UnavailableParakeetAsrManager::tokensToText(const std::vector<qint64>&) const {
    throw ParakeetRuntimeError::runtimeUnavailable(u"token text");
}

std::vector<ParakeetTokenTiming> UnavailableParakeetAsrManager::tokenTimings(const std::vector<qint64>&,
                                                                             const std::vector<qint64>&,
                                                                             const std::vector<float>&,
                                                                             const std::vector<qint64>&) const {
    throw ParakeetRuntimeError::runtimeUnavailable(u"token timings");
}

float UnavailableParakeetAsrManager::overallConfidence(qint64, bool, const std::vector<float>&) const {
    throw ParakeetRuntimeError::runtimeUnavailable(u"confidence");
}

QCoro::Task<ParakeetAsrResult> UnavailableParakeetAsrManager::transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun) {
    throw ParakeetRuntimeError::runtimeUnavailable(u"dual-decode arbitration");
    // Never reached, but it makes the body a coroutine: the exception is stored in the task and
    // surfaces where the task is awaited. Without it the call itself would throw.
    co_return {};
}
