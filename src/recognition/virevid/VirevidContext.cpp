/*
 * Loads a Virevid model together with its encoder and keeps it for later work. createContext runs
 * loadModel on the thread pool, which settles GPU use, checks the Core ML encoder beside the
 * model, loads the library's context and then makes a state from it. If that state cannot be made
 * without the ggml encoder, the model is loaded a second time with it. The two handles end up in a
 * LoadedModel, which the VirevidContext owns and whose pointers its other methods pass on.
 */
#include "recognition/virevid/VirevidContext.h"

#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "models/DeviceMemoryUtil.h"
#include "models/VirevidModel.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/virevid/VirevidError.h"
#include "recognition/virevid/VirevidGGMLEncoderLink.h"
#include "recognition/virevid/VirevidLanguageSteps.h"
#include "recognition/virevid/VirevidPromptFit.h"
#include "runtimes/virevid/VirevidRuntime.h"

#include <QFile>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kVirevidContextTag = u"Virevid";

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
QString lastPathComponent(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The encoder folder the library looks for beside a model file.
QString encoderFolderBeside(const QString& modelPath) {
    const qsizetype slash = modelPath.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : modelPath.left(slash + 1);
    return folder + coreMLEncoderFolderName(lastPathComponent(modelPath));
}

// lstat does not follow links, so a symbolic link counts even when its target is gone. Any failure
// of the call reads as nothing there.
bool somethingAt(FileOps& files, const QString& path) {
    struct stat info {};
    return files.lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Runs the link's clean-up on every way out of the load.
class LinkCleanUp {
public:
    // Runs when loadModel returns or throws, so the link is still in place for a second load.
    ~LinkCleanUp() {
        if (link)
            link->cleanUp();
    }
    std::optional<GGMLEncoderLoadPath> link;
};

} // namespace

VirevidContext::LoadedModel::LoadedModel(VirevidRuntime& runtime, VirevidCppContext* context,
                                         VirevidCppState* state, VirevidEncoderLoadPlan::Outcome outcome)
    : m_runtime(runtime), m_context(context), m_state(state), m_outcome(outcome) {}

// The state was made from the context, so it is freed first.
VirevidContext::LoadedModel::~LoadedModel() {
    if (m_state)
        m_runtime.virevid_free_state(m_state);
    if (m_context)
        m_runtime.virevid_free(m_context);
}

std::unique_ptr<VirevidContext::LoadedModel> VirevidContext::loadModel(const Services& services,
                                                                        const QString& modelPath) {
    using Outcome = VirevidEncoderLoadPlan::Outcome;
    using LoadError = VirevidEncoderLoadPlan::LoadError;
    VirevidRuntime& runtime = services.runtime;
    VirevidContextParams params = runtime.virevid_context_default_params();

    const bool coreMLAvailable = services.os.coreMLEncoderAvailable();
    // Read once per load: a crash inside a GPU run raises it at the next
    // launch, and clean runs heal it.
    const qint64 metalFailCount = services.settings.intValue(DeviceMemoryUtil::virevidMetal().failCount, 0);
    const bool gpuAllowed = coreMLAvailable && metalFailCount < kMetalFailCountForCPU;

    const QString encoderPath = encoderFolderBeside(modelPath);
    // Left as constructed when Core ML is not available, yet still tested for `failed` after the
    // load, so its default kind must be another one.
    VirevidCoreMLEncoderCheck check;
    LinkCleanUp cleanUp;
    if (!coreMLAvailable) {
        logLine(kVirevidContextTag, u"Core ML encoder not available on this system; loading the ggml encoder on the CPU"_s);
    } else {
        check = verifyVirevidCoreMLEncoder(services.files, encoderPath, services.encoderFiles);
        if (check.kind == VirevidCoreMLEncoderCheck::Kind::failed) {
            logModelIntegrityIssues(u"core_ml_skipped", check.issue, u"action=ggml_encoder"_s, u"virevid_encoder",
                                    services.integrityEvents);
            try {
                // The library looks for the encoder beside the path it is given. Loading through a
                // link path keeps it from picking up the folder that has just failed the check.
                cleanUp.link = prepareGGMLEncoderLoadPath(services.files, services.temporaryFolders, modelPath);
            } catch (const Error& error) {
                logLine(kVirevidContextTag, u"could not prepare the ggml-encoder load path: "_s + error.userText());
                // The load ends here rather than going on with the model's own path, where the
                // library would find the failed encoder.
                throw VirevidError::couldNotInitializeContext(VirevidModelLoadFailureReason::linkPrepFailed);
            }
        }
    }
    const QString loadPath = cleanUp.link ? cleanUp.link->linkPath : modelPath;
    // Holds the bytes that constData() points to; both loads below use them.
    const QByteArray encodedLoadPath = QFile::encodeName(loadPath);

    // One flag drives all three parameters. When the GPU is not allowed, the library is not asked
    // to skip the ggml encoder, so the model is loaded in full.
    const bool skipRequested = gpuAllowed;
    params.use_gpu = gpuAllowed;
    params.flash_attn = gpuAllowed;
    params.skip_ggml_encoder_if_coreml = skipRequested;

    // Logs and returns the error; the caller throws it. It frees nothing, so a caller that still
    // holds a context must free it first.
    auto fail = [&](LoadError error) -> VirevidError {
        logLine(kVirevidContextTag, u"model load failed: "_s + VirevidEncoderLoadPlan::name(error) + u" skip_requested="_s +
                          boolText(skipRequested));
        return VirevidError::couldNotInitializeContext(error == LoadError::contextLoadFailed
                                                           ? VirevidModelLoadFailureReason::contextLoadFailed
                                                           : VirevidModelLoadFailureReason::stateInitFailed);
    };

    VirevidCppContext* context = runtime.virevid_init_from_file_with_params_no_state(encodedLoadPath.constData(), params);
    if (!context)
        throw fail(LoadError::contextLoadFailed);
    // Asked while the context exists: if making the state fails, the context is freed before this
    // answer is used.
    const bool ggmlEncoderSkipped = runtime.virevid_ctx_ggml_encoder_skipped(context);
    VirevidCppState* state = runtime.virevid_init_state(context);
    Outcome outcome;
    if (state) {
        // On a system with Core ML whose fail count has reached kMetalFailCountForCPU,
        // `gpuAllowed` is false and the outcome is a full load with reason forceCPU. Without Core
        // ML the reason is noMetal, whatever the count.
        if (!gpuAllowed)
            outcome = Outcome::fullLoad(coreMLAvailable ? VirevidEncoderLoadPlan::FullLoadReason::forceCPU
                                                        : VirevidEncoderLoadPlan::FullLoadReason::noMetal);
        else
            outcome = Outcome::of(ggmlEncoderSkipped ? Outcome::Kind::coreMLOnly : Outcome::Kind::noCoreMLEncoder);
    } else {
        runtime.virevid_free(context);
        // If the ggml encoder was loaded, its absence is not the cause and a reload with it would
        // change nothing. Only a skipped encoder is worth a second try.
        if (!ggmlEncoderSkipped)
            throw fail(LoadError::stateInitFailed);
        logLine(kVirevidContextTag, u"Core ML encoder failed to load; reloading model with the ggml encoder (fallback)"_s);
        // Only this parameter changes; GPU use and flash attention stay as they were.
        // `skipRequested` keeps its value too, so the log lines still tell what the first load
        // asked for.
        params.skip_ggml_encoder_if_coreml = false;
        context = runtime.virevid_init_from_file_with_params_no_state(encodedLoadPath.constData(), params);
        if (!context)
            throw fail(LoadError::contextLoadFailed);
        state = runtime.virevid_init_state(context);
        if (!state) {
            runtime.virevid_free(context);
            throw fail(LoadError::stateInitFailed);
        }
        outcome = Outcome::of(Outcome::Kind::coreMLFailedFullReload);
    }
    // Replaces the outcome chosen above: with the failed folder bypassed, the load would otherwise
    // be recorded as one without a Core ML encoder, or as a forced CPU load.
    if (check.kind == VirevidCoreMLEncoderCheck::Kind::failed)
        outcome = Outcome::of(Outcome::Kind::coreMLFailedVerification);
    // From here the LoadedModel frees both handles; up to this point each failing branch has to
    // free the context itself.
    auto loaded = std::make_unique<LoadedModel>(runtime, context, state, outcome);
    services.encoderDiagnostics.setLatest(outcome);
    logLine(kVirevidContextTag, u"encoder load: "_s + VirevidEncoderLoadDiagnostics::summary(outcome) + u" skip_requested="_s +
                      boolText(skipRequested));
    // Taken from the model's own path, not the link path, so the log names the real file.
    const std::optional<VirevidModelFormat> format = virevidModelFormatFromModelPath(modelPath);
    logLine(kVirevidContextTag, u"model file="_s + lastPathComponent(modelPath) + u" format="_s +
                      (format ? virevidModelFormatRaw(*format) : u"unknown"_s) + u" coreml_encoder="_s +
                      (somethingAt(services.files, encoderPath) ? u"present"_s : u"missing"_s));
    return loaded;
}

// The parameters are taken by value because they must outlive the suspension; a reference could
// dangle by the time the coroutine resumes.
QCoro::Task<std::shared_ptr<VirevidContext>> VirevidContext::createContext(Services services, QString modelPath) {
    auto job = [services, modelPath] { return loadModel(services, modelPath); };
    QCoro::Task<std::unique_ptr<LoadedModel>> loading = runOnThreadPool(std::move(job));
    std::unique_ptr<LoadedModel> loaded = co_await std::move(loading);
    co_return std::make_shared<VirevidContext>(services, std::move(loaded));
}

VirevidContext::VirevidContext(Services services, std::unique_ptr<LoadedModel> model, QObject* parent)
    : QObject(parent), m_services(services), m_model(std::move(model)), m_vad(services.runtime) {}

// The callback state is shared, so a queued delivery may still hold it after this object is gone;
// clearing the callback here keeps it from calling back on behalf of a destroyed object.
VirevidContext::~VirevidContext() {
    // Deliveries still queued for the GUI thread outlive the object.
    if (const std::shared_ptr<VirevidSegmentCallbackState> state = callbackState())
        state->clearCallback();
}

QCoro::Task<VirevidVocabularyPromptFit> VirevidContext::promptFit(QString prompt) {
    VirevidRuntime& runtime = m_services.runtime;
    // The job captures this raw pointer and the runtime, not `this`, so the model must stay loaded
    // until the job has ended.
    VirevidCppContext* const model = m_model->context();
    auto job = [&runtime, model, prompt] { return VirevidPromptFit::promptFit(runtime, model, prompt); };
    QCoro::Task<VirevidVocabularyPromptFit> fitting = m_work.run(std::move(job));
    const VirevidVocabularyPromptFit fit = co_await std::move(fitting);
    co_return fit;
}

// Leaves two processors free, within 1 to 8 threads: 2 processors give 1 thread, 6 give 4 and 16
// give 8.
int VirevidContext::runThreads() const {
    return std::clamp(m_services.logicalProcessorCount - 2, 1, 8);
}

VirevidLanguagePreDetection VirevidContext::detectLanguage(int threads) {
    return VirevidLanguageSteps::detectLanguage(m_services.runtime, m_model->context(), m_model->state(), threads);
}
