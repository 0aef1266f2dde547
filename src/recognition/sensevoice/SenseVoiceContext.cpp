/*
 * Loads and releases the SenseVoice model one request at a time and runs the MLX work on a worker
 * under a crash breaker. load and release first wait for a turn, and a TurnHold passes it on
 * however they end. The object may be destroyed while a coroutine is suspended, so load checks a
 * QPointer after its later waits before touching members again. The worker gets an MlxSession and
 * service references in place of the object itself. withMLXCrashBreaker brackets that work with an
 * in-flight mark and reports MLX errors to the breaker.
 */
#include "recognition/sensevoice/SenseVoiceContext.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelStore.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "recognition/sensevoice/SenseVoiceSettings.h"
#include "runtimes/mlx/MlxError.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kContextTag = u"SenseVoiceContext";
constexpr QStringView kEngineTag = u"SenseVoice";
constexpr int kBf16MinimumGPUFamily = 9;
constexpr qsizetype kLoggedDescriptionCharacters = 200;

// Divides by 1048576: 468101574 bytes come to about 446.42, which wholeNumber prints as "446".
double mebibytes(qint64 bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

QString wholeNumber(double value) {
    return QString::asprintf("%.0f", value);
}

QString describe(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->userText();
    return QString::fromUtf8(error.what());
}

// Computes in one precision: fp16 weights go through fp32 on their way to
// bf16, integer weights stay as they are.
void convertParameters(SenseVoiceModel& model, MlxDType compute) {
    for (const SenseVoiceParameter& parameter : model.parameters()) {
        if (!isFloatingPoint(parameter.dtype) || parameter.dtype == compute)
            continue;
        // Float16 weights with a bfloat16 target are converted twice, first to float32 and then to
        // bfloat16. With a float32 target this step is skipped and the single conversion below
        // does it.
        if (parameter.dtype == MlxDType::float16 && compute != MlxDType::float32)
            model.convertParameter(parameter.name, MlxDType::float32);
        model.convertParameter(parameter.name, compute);
    }
}

QString weightsOnDiskText(const std::optional<EngineModelChecks::SenseVoiceVariant>& variant) {
    if (!variant)
        return u"unknown"_s;
    switch (*variant) {
    case EngineModelChecks::SenseVoiceVariant::fp32: return u"fp32"_s;
    case EngineModelChecks::SenseVoiceVariant::fp16: return u"fp16"_s;
    case EngineModelChecks::SenseVoiceVariant::int8: return u"int8"_s;
    }
    return u"unknown"_s;
}

} // namespace

SenseVoiceContext::SenseVoiceContext(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

SenseVoiceContext::~SenseVoiceContext() {
    // Requests still waiting for their turn end as cancelled.
    for (const std::shared_ptr<OneShotResult<void>>& waiting : m_waiting)
        waiting->fail(std::make_exception_ptr(CancelledError()));
}

const std::vector<SenseVoiceContext::ModelFile>& SenseVoiceContext::requiredFiles() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid.
    static const std::vector<ModelFile> files {
        {u"model.safetensors"_s, 468101574},
        {u"am.mvn"_s, 11203},
        {u"config.json"_s, 517},
        {u"chn_jpn_yue_eng_ko_spectok.bpe.model"_s, 377341},
    };
    return files;
}

qint64 SenseVoiceContext::expectedInstalledByteCount() {
    return senseVoiceExpectedModelByteCount();
}

QString SenseVoiceContext::modelFolderName() {
    return ModelStore::kSenseVoiceFolderName.toString();
}

QString SenseVoiceContext::modelDirectory() const {
    return m_services.checks.senseVoiceModelDirectory();
}

std::optional<EngineModelChecks::SenseVoiceVariant> SenseVoiceContext::isModelInstalled(
    const QString& modelFolder) const {
    return m_services.checks.senseVoiceInstalledVariant(modelFolder);
}

std::optional<int> SenseVoiceContext::appleGPUFamily() const {
    return m_services.mlx.appleGPUFamily();
}

QString SenseVoiceContext::mlxMemoryText() const {
    const MlxRuntime& mlx = m_services.mlx;
    return u"active "_s + wholeNumber(mebibytes(mlx.activeMemoryBytes())) + u" MB, cache "_s +
           wholeNumber(mebibytes(mlx.cacheMemoryBytes())) + u" MB"_s;
}

QString SenseVoiceContext::residentMemoryText() const {
    return wholeNumber(m_services.memory.residentMemoryMB()) + u" MB"_s;
}

// Runs on a normal return and on a throw alike, so a failed load still lets the next request
// proceed.
SenseVoiceContext::TurnHold::~TurnHold() {
    if (m_context)
        m_context->endTurn();
}

QCoro::Task<void> SenseVoiceContext::waitForTurn() {
    // There is no suspension between the test and the assignment, so another coroutine on this
    // thread cannot take the turn in between.
    if (!m_busy) {
        m_busy = true;
        co_return;
    }
    auto ticket = std::make_shared<OneShotResult<void>>();
    m_waiting.push_back(ticket);
    // The turn may be handed over and the engine destroyed before this
    // request resumes: then it ends as cancelled.
    const QPointer<SenseVoiceContext> self(this);
    QObject anchor;
    co_await ticket->wait(anchor);
    // m_busy was left true by endTurn on behalf of this request, so it is not set again here.
    if (!self)
        throw CancelledError();
}

// If A holds the turn while B and C wait, A's end resolves B and m_busy stays true. B's end
// resolves C, and only C's end, with the queue empty, clears m_busy.
void SenseVoiceContext::endTurn() {
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The turn passes straight to the next request, so nothing can slip in
    // before it resumes.
    const std::shared_ptr<OneShotResult<void>> next = m_waiting.front();
    // Removed before it is resolved, so that a later endTurn finds the following request at the
    // front and not this one again.
    m_waiting.pop_front();
    next->resolve();
}

SenseVoiceContext::MlxSession SenseVoiceContext::mlxSession() const {
    return MlxSession {m_services.mlx, m_services.breaker, m_services.process, m_inferenceDevice};
}

qint64 SenseVoiceContext::failCount() const {
    return m_services.settings.intValue(DeviceMemoryUtil::senseVoiceMLX().failCount, 0);
}

QCoro::Task<void> SenseVoiceContext::load() {
    QCoro::Task<void> turn = waitForTurn();
    co_await std::move(turn);
    const QPointer<SenseVoiceContext> self(this);
    // Created only once the turn is owned. Any earlier, a cancelled wait would give back a turn
    // that belongs to another request.
    const TurnHold hold(this);

    if (!m_services.runtime.isAvailable() || !m_services.mlx.isAvailable()) {
        // Nothing here can load the model: the same answer every time,
        // without touching the model folder or the breaker.
        if (m_services.process.claimRuntimeUnavailableReport())
            logLine(kContextTag,
                    u"The SenseVoice MLX runtime is not available in this build; the model is not loaded"_s);
        throw MlxLoaderError::runtimeUnavailable(u"loading the SenseVoice model");
    }

    const QString folder = modelDirectory() + u'/' + modelFolderName();
    // Checked before the current model is released, so a missing installation leaves a loaded
    // model in place.
    if (!isModelInstalled(folder))
        throw SenseVoiceError::modelNotLoaded();
    // The old weights go before the new ones are read, so the two sets are not held in memory
    // together.
    if (m_model) {
        QCoro::Task<void> releasing = releaseModel();
        co_await std::move(releasing);
        if (!self)
            throw CancelledError();
    }

    const Clock& clock = m_services.clock;
    MemoryStatus& memory = m_services.memory;
    logLine(kContextTag, u"Loading SenseVoice Small (MLX) from "_s + redactedPath(folder));
    const double residentBefore = memory.residentMemoryMB();
    logLine(kContextTag, u"RSS before load: "_s + wholeNumber(residentBefore) + u" MB"_s);
    const double started = clock.monotonicSeconds();

    // The breaker is asked on every load, GPU or not: its periodic re-probe
    // is the one way back from a hard-disabled engine.
    MlxRuntime& mlx = m_services.mlx;
    const bool gpuAllowed = !m_services.breaker.isSenseVoiceMLXGPUDisabled();
    const bool onGPU = mlx.hasGPU() && gpuAllowed;
    m_inferenceDevice = onGPU ? MlxDevice::gpu : MlxDevice::cpu;
    logLine(kContextTag, u"MLX device: "_s + (onGPU ? u"GPU"_s : u"CPU"_s));

    // The count is read after the breaker was asked above, so it reflects whatever that call
    // changed. A model loaded earlier has been released by now, so this throw leaves none loaded.
    if (failCount() >= DeviceMemoryUtil::kSenseVoiceHardDisableFailCount) {
        logLine(kContextTag, u"Backend hard-disabled by crash breaker — skipping model load"_s);
        throw SenseVoiceError::backendDisabled();
    }

    const std::optional<int> family = mlx.appleGPUFamily();
    const bool forceFloat32 = SenseVoiceSettings::forceFloat32.read(m_services.settings);
    // A GPU of family 9 without the forced setting computes in bfloat16. Family 8, an unknown
    // family, the CPU or the forced setting gives float32.
    const MlxDType compute = onGPU && family && *family >= kBf16MinimumGPUFamily && !forceFloat32
                                 ? MlxDType::bfloat16
                                 : MlxDType::float32;

    // Must come after m_inferenceDevice is set, since the session carries the device to the
    // worker.
    const MlxSession session = mlxSession();
    SenseVoiceModelRuntime& runtime = m_services.runtime;
    EngineModelChecks& checks = m_services.checks;
    struct Loaded {
        std::shared_ptr<SenseVoiceModel> model;
        std::optional<EngineModelChecks::SenseVoiceVariant> weightsOnDisk;
    };
    const SenseVoiceLoadOptions loadOptions {.forceFloat32 = forceFloat32};
    // The lambda captures no pointer to this object, so the work can finish after the object is
    // gone. The services it refers to must outlive it.
    QCoro::Task<Loaded> loading = onWorker([session, &runtime, &checks, folder, compute, loadOptions] {
        std::shared_ptr<SenseVoiceModel> model;
        // False, because loading the weights does not count as a successful run for the breaker.
        withMLXCrashBreaker(session, false, [&] {
            std::unique_ptr<SenseVoiceModel> loaded = runtime.loadModel(folder, loadOptions);
            // MLX evaluates lazily, so the conversions may not run until evaluateParameters. That
            // call has to stay inside the breaker's scope for their errors to be caught.
            convertParameters(*loaded, compute);
            // Materialised now, so that the first transcription pays no conversion.
            loaded->evaluateParameters();
            model = std::move(loaded);
        });
        session.mlx.clearCache();
        return Loaded {std::move(model), checks.senseVoiceInstalledVariant(folder)};
    });
    Loaded loaded = co_await std::move(loading);
    if (!self)
        throw CancelledError();
    m_model = std::move(loaded.model);

    // A typical line reads "weights on disk=fp16 compute=bf16 gpu_family=9".
    QString precision = u"weights on disk="_s + weightsOnDiskText(loaded.weightsOnDisk) + u" compute="_s +
                        (compute == MlxDType::bfloat16 ? u"bf16"_s : u"fp32"_s) + u" gpu_family="_s +
                        (family ? QString::number(*family) : u"none"_s);
    if (forceFloat32)
        precision += u" (senseVoiceForceFloat32)"_s;
    logLine(kEngineTag, precision);
    const double loadSeconds = clock.monotonicSeconds() - started;
    logLine(kContextTag, u"Model loaded in "_s + QString::asprintf("%.2f", loadSeconds) + u"s"_s);
    const double residentAfter = memory.residentMemoryMB();
    logLine(kContextTag, u"RSS after load: "_s + wholeNumber(residentAfter) + u" MB (delta: +"_s +
                             wholeNumber(residentAfter - residentBefore) + u" MB)"_s);
}

QCoro::Task<void> SenseVoiceContext::release() {
    QCoro::Task<void> turn = waitForTurn();
    co_await std::move(turn);
    const TurnHold hold(this);
    QCoro::Task<void> releasing = releaseModel();
    co_await std::move(releasing);
}

// load and release call this with the turn held. m_model is emptied before the first suspension,
// so a half-released model is not visible to others.
QCoro::Task<void> SenseVoiceContext::releaseModel() {
    if (!m_model)
        co_return;
    const QPointer<SenseVoiceContext> self(this);
    const QString before = mlxMemoryText();
    // The worker holds the last reference, so MLX frees the weights there.
    std::shared_ptr<SenseVoiceModel> model = std::exchange(m_model, nullptr);
    MlxRuntime& mlx = m_services.mlx;
    QCoro::Task<void> dropping = onWorker([model = std::move(model), &mlx]() mutable {
        // Dropping the model comes first: MLX keeps freed buffers in its cache, and clearing the
        // cache afterwards gives them back.
        model.reset();
        mlx.clearCache();
    });
    co_await std::move(dropping);
    // Ends quietly, as the release itself is done; load makes its own check and throws.
    if (!self)
        co_return;
    logLine(kEngineTag, u"released: mlx "_s + before + u" → "_s + mlxMemoryText() + u", rss "_s +
                            residentMemoryText());
}

void SenseVoiceContext::withMLXCrashBreaker(const MlxSession& session, bool recordSuccess,
                                            const std::function<void()>& work) {
    // An error left over from earlier GPU work is consumed first, so that it is not blamed on the
    // new work. On the CPU the stale mark stays set.
    if (session.device == MlxDevice::gpu)
        drainStaleMLXStreamError(session);
    session.breaker.setSenseVoiceMLXInFlight(true);
    // The failure is stored and not rethrown from the handlers, so the mark is cleared in one
    // place before anything leaves.
    std::exception_ptr failure;
    try {
        session.mlx.runInErrorScope(session.device, work);
    } catch (const MlxError& error) {
        session.breaker.recordSenseVoiceMLXError(error.description());
        session.process.markStaleMLXError();
        failure = std::make_exception_ptr(SenseVoiceError::transcriptionFailed(u"MLX error: "_s + error.description()));
    } catch (...) {
        // Errors other than MlxError, a cancellation among them, pass on unchanged and are not
        // recorded with the breaker.
        failure = std::current_exception();
    }
    // Cleared (and written to disk) on every way out: a sentinel left behind
    // would read as a crash at the next launch.
    session.breaker.setSenseVoiceMLXInFlight(false);
    if (failure)
        std::rethrow_exception(failure);
    if (recordSuccess)
        session.breaker.recordSenseVoiceMLXSuccess(session.device == MlxDevice::gpu);
}

void SenseVoiceContext::drainStaleMLXStreamError(const MlxSession& session) {
    if (!session.process.takeStaleMLXError())
        return;
    // If the first probe throws, its error is logged as consumed and a second probe runs. A clean
    // second probe logs "clean on attempt 2".
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            session.mlx.evaluateProbe(session.device, attempt);
            logLine(kContextTag, u"stale MLX stream error drain: clean on attempt %1"_s.arg(attempt));
            return;
        } catch (const std::exception& error) {
            // A second failure is left alone: the caller's own work goes on.
            if (attempt > 1)
                return;
            // Paths are redacted before the text is cut to 200 characters, since a path cut in
            // half might no longer be recognised as one.
            const QString description =
                leadingUserPerceivedCharacters(redactedPathsInText(describe(error)), kLoggedDescriptionCharacters)
                    .toString();
            logLine(kContextTag, u"stale MLX stream error drain: attempt %1 consumed "_s.arg(attempt) + description);
        }
    }
}
