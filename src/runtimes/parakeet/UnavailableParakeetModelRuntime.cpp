/*
 * Makes both loading steps fail with runtimeUnavailable, naming the step for the log, while
 * releasing does nothing.
 */
#include "runtimes/parakeet/ParakeetModelRuntime.h"

#include "runtimes/parakeet/ParakeetRuntimeError.h"

std::shared_ptr<ParakeetModels> UnavailableParakeetModelRuntime::loadModels(
    const QString&, const std::optional<ParakeetModelConfiguration>&) {
    throw ParakeetRuntimeError::runtimeUnavailable(u"loading the Parakeet model");
}

std::unique_ptr<ParakeetAsrManager> UnavailableParakeetModelRuntime::makeInitialisedManager(
    std::shared_ptr<ParakeetModels>) {
    // Thrown whatever models are passed, a null pointer included, since the argument is not looked
    // at.
    throw ParakeetRuntimeError::runtimeUnavailable(u"initialising the Parakeet recognition manager");
}

// Nothing was ever loaded.
void UnavailableParakeetModelRuntime::releaseModels(ParakeetAsrManager&) {}
