/*
 * Refuses every load by throwing the runtimeUnavailable error, whatever the folder or options.
 */
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"

#include "runtimes/mlx/MlxError.h"

std::unique_ptr<SenseVoiceModel> UnavailableSenseVoiceRuntime::loadModel(const QString&, const SenseVoiceLoadOptions&) {
    throw MlxLoaderError::runtimeUnavailable(u"loading the SenseVoice model");
}
