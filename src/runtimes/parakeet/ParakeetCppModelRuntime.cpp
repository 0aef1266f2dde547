/*
 * Turns a model folder into a loaded library context and makes managers that share it. Loading
 * picks the weight file, checks its contents, lets the optional open check try it, and then has
 * the library read through the descriptor the file check still holds. The resulting context goes
 * into a shared ParakeetCppModels, which both the managers and the whole-input reference run
 * recognise by a dynamic cast. A file that cannot be used is logged with its path redacted and
 * thrown as a ParakeetRuntimeError.
 */
#include "runtimes/parakeet/ParakeetCppModelRuntime.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "runtimes/ggml/GgmlDescriptorSource.h"
#include "runtimes/ggml/GgmlLibraryLog.h"
#include "runtimes/parakeet/ParakeetCppAsrManager.h"
#include "runtimes/parakeet/ParakeetModelFileCheck.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"
#include "runtimes/parakeet/ParakeetModelOpenCheck.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"

#include "parakeet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kParakeetRuntimeTag = u"parakeet.cpp";

void routeParakeetLibraryLog(ggml_log_level level, const char* text, void*) {
    routeGgmlLibraryLog(kParakeetRuntimeTag, level, text);
}

// The folder's weight file: the f16 one when it is there, else the q8_0 one.
QString parakeetWeightFile(const QString& folder) {
    const QDir dir(folder);
    const QString f16 = dir.filePath(kParakeetF16ModelFileName.toString());
    if (QFileInfo::exists(f16))
        return f16;
    // With neither file present the f16 path is returned, so a missing model fails in loadModels'
    // file check and is reported under that name.
    const QString q8 = dir.filePath(kParakeetQ8ModelFileName.toString());
    return QFileInfo::exists(q8) ? q8 : f16;
}

// `user_data` is the token counter of transcribeWholeInputForReference, passed as a qint64
// pointer; a call without token data leaves it unchanged.
void countParakeetToken(parakeet_context*, parakeet_state*, const parakeet_token_data* token, void* user_data) {
    if (token != nullptr)
        ++*static_cast<qint64*>(user_data);
}

} // namespace

ParakeetCppModelRuntime::ParakeetCppModelRuntime(int threads, ParakeetModelOpenCheck* openCheck)
    : m_threads(threads > 0 ? threads
                            : ParakeetCppAsrManager::defaultThreadCount(ParakeetAsrConfig {}.parallelChunkConcurrency)),
      m_openCheck(openCheck) {
    // The library has one log callback for the whole process, so the first runtime installs it and
    // later ones skip this. Since loadModels needs an instance, the routing is in place before a
    // load logs anything.
    static std::once_flag routed;
    std::call_once(routed, [] { parakeet_log_set(routeParakeetLibraryLog, nullptr); });
}

std::shared_ptr<ParakeetModels> ParakeetCppModelRuntime::loadModels(
    const QString& folder, const std::optional<ParakeetModelConfiguration>&) {
    // Compute units and low-precision accumulation choose among Apple's
    // accelerators; the library runs on the CPU whatever they say.
    const QString path = parakeetWeightFile(folder);
    const QByteArray encodedPath = QFile::encodeName(path);
    // Lives until loadModels returns: its descriptor serves both the open check and the library's
    // loader, and is closed when it goes.
    const ParakeetModelFileCheck file(encodedPath.constData());
    if (!file.passed()) {
        const QString detail = u"Parakeet model not loaded: %1 path=%2"_s.arg(file.problem(), redactedPath(path));
        logLine(kParakeetRuntimeTag, detail);
        throw ParakeetRuntimeError::modelUnusable(detail);
    }
    // Comes before the library touches the file in this process. An exception from here leaves no
    // context behind to free.
    if (m_openCheck != nullptr)
        m_openCheck->requireOpens(path, file.descriptor());
    parakeet_context_params params = parakeet_context_default_params();
    params.use_gpu = false;
    parakeet_context* context = nullptr;
    try {
        // Reading through the checked descriptor rather than the path means the library gets the
        // file that was checked, even if the folder's entry is replaced meanwhile. The source and
        // loader live only inside this block, so the library must finish reading within the call.
        GgmlDescriptorSource source(file.descriptor());
        parakeet_model_loader loader = ggmlLoaderFor<parakeet_model_loader>(source);
        // No state is made here because each manager, and each reference run, needs one of its own
        // over the shared context.
        context = parakeet_init_with_params_no_state(&loader, params);
    } catch (...) {
        // An exception while loading ends as the same null context as a refusal, so callers see
        // one kind of error for both.
        context = nullptr;
    }
    if (context == nullptr) {
        const QString detail = u"Parakeet model not loaded: the library refused it path=%1"_s.arg(redactedPath(path));
        logLine(kParakeetRuntimeTag, detail);
        throw ParakeetRuntimeError::modelUnusable(detail);
    }
    // The context now belongs to the models object. The header goes along because `file` is
    // destroyed on return.
    return std::make_shared<ParakeetCppModels>(context, file.header());
}

std::unique_ptr<ParakeetAsrManager> ParakeetCppModelRuntime::makeInitialisedManager(
    std::shared_ptr<ParakeetModels> models) {
    // The cast shares ownership with the pointer passed in, so the context stays alive as long as
    // a manager does. Null models also end as a null pointer here and get the same error as
    // another runtime's models.
    auto loaded = std::dynamic_pointer_cast<const ParakeetCppModels>(std::move(models));
    if (!loaded)
        throw ParakeetRuntimeError::inferenceFailed(u"the model set was not loaded by the Parakeet library"_s);
    return std::make_unique<ParakeetCppAsrManager>(std::move(loaded), m_threads);
}

void ParakeetCppModelRuntime::releaseModels(ParakeetAsrManager& manager) {
    // A manager of another type is left untouched, without an error.
    if (auto* ours = dynamic_cast<ParakeetCppAsrManager*>(&manager))
        ours->releaseModels();
}

QString ParakeetCppModelRuntime::versionTag() {
    return QStringLiteral("parakeet.cpp-") + QString::fromLatin1(parakeet_version());
}

qint64 ParakeetCppModelRuntime::transcribeWholeInputForReference(const ParakeetModels& models,
                                                                 std::span<const float> samples, int threads) {
    const auto* loaded = dynamic_cast<const ParakeetCppModels*>(&models);
    if (loaded == nullptr)
        throw ParakeetRuntimeError::inferenceFailed(u"the model set was not loaded by the Parakeet library"_s);
    // The library takes the sample count as an int: 2,147,483,647 samples pass and one more is
    // refused, before a state is allocated.
    if (samples.size() > static_cast<std::size_t>(INT_MAX))
        throw ParakeetRuntimeError::processingFailed(u"%1 samples are more than the library counts"_s.arg(samples.size()));
    // The deleter frees the state on every way out, including the throw after a failed run.
    const std::unique_ptr<parakeet_state, decltype(&parakeet_free_state)> state(parakeet_init_state(loaded->context()),
                                                                                &parakeet_free_state);
    if (!state)
        throw ParakeetRuntimeError::inferenceFailed(u"the Parakeet library could not make a state for the model"_s);
    qint64 tokens = 0;
    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    // Zero or a negative count runs on one thread.
    params.n_threads = std::max(1, threads);
    params.no_context = true;
    params.new_token_callback = countParakeetToken;
    // The callback adds to the local `tokens` while the run below is in progress, so the total is
    // complete once that call returns.
    params.new_token_callback_user_data = &tokens;
    const int result = parakeet_full_with_state(loaded->context(), state.get(), params, samples.data(),
                                                static_cast<int>(samples.size()));
    if (result != 0)
        throw ParakeetRuntimeError::inferenceFailed(u"the Parakeet library's whole-input run failed (%1)"_s.arg(result));
    return tokens;
}
