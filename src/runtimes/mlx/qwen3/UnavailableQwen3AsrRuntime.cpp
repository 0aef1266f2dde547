#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"

#include "core/Log.h"
#include "runtimes/mlx/MlxError.h"

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every load and transcription asks; the answer never changes, so it is
// reported once per process.
std::atomic<bool> g_logged = false;

} // namespace

bool UnavailableQwen3AsrRuntime::isSupported() const {
    if (!g_logged.exchange(true))
        logLine(u"Qwen3ASR17B", u"The Qwen3-ASR runtime is not available in this build; the model is not loaded");
    return false;
}

bool UnavailableQwen3AsrRuntime::hasLoggedUnavailability() {
    return g_logged.load();
}

QString UnavailableQwen3AsrRuntime::libraryBuildName() const {
    return u"none"_s;
}

std::shared_ptr<Qwen3AsrModel> UnavailableQwen3AsrRuntime::loadModel(const QString&) {
    throw MlxLoaderError::runtimeUnavailable(u"loading the Qwen3-ASR model");
}
