#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ThreadPoolTask.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/qwen3/Qwen3ASR17BEngineSupport.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "runtimes/mlx/MlxError.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"

#include <QPointer>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kAudioTowerWeightSuffix = u"audio_tower.conv2d1.weight";

// The element type of the audio encoder's first convolution, as the load
// log names it; the library casts the audio input to it.
QString audioTowerWeightType(const Qwen3AsrModel& model) {
    try {
        for (const Qwen3AsrParameter& parameter : model.flattenedParameters()) {
            if (parameter.name.endsWith(kAudioTowerWeightSuffix))
                return mlxDTypeName(parameter.dtype);
        }
    } catch (const std::exception&) {
        // Only the log line depends on it.
    }
    return u"unknown"_s;
}

// Tells the next load that this one is done with the model folder, on every
// way out of the load.
class FolderTurn {
public:
    explicit FolderTurn(std::shared_ptr<OneShotResult<void>> done) : m_done(std::move(done)) {}
    ~FolderTurn() { m_done->resolve(); }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    std::shared_ptr<OneShotResult<void>> m_done;
};

} // namespace

Qwen3ASR17BContext::Qwen3ASR17BContext(Services services, QObject* parent)
    : QObject(parent), m_services(services) {}

Qwen3ASR17BContext::~Qwen3ASR17BContext() {
    if (const std::shared_ptr<Qwen3ASR17BLiveSession> session = std::exchange(m_activeLiveSession, nullptr))
        cancelSession(*session);
}

QString Qwen3ASR17BContext::modelDirectory() const {
    return m_services.store.qwen3ModelDirectory();
}

MlxDevice Qwen3ASR17BContext::mlxDevice() const {
    return m_services.mlx.hasGPU() ? MlxDevice::gpu : MlxDevice::cpu;
}

bool Qwen3ASR17BContext::backendDisabled() const {
    // A single confirmed crash turns the backend off.
    return m_services.settings.intValue(DeviceMemoryUtil::qwen3ASR17BMLX().failCount, 0) >= 1;
}

QCoro::Task<void> Qwen3ASR17BContext::load() {
    if (!m_services.runtime.isSupported())
        throw Qwen3ASR17BError::runtimeUnsupported();
    const QPointer<Qwen3ASR17BContext> self(this);
    // The newest request wins: an older load still under way gives way to it,
    // and an unload overtakes both.
    const quint64 requested = ++m_loadGeneration;
    // One load at a time reads the model folder and starts the library: two
    // models loading at once would not fit.
    auto folderWorkDone = std::make_shared<OneShotResult<void>>();
    const std::shared_ptr<OneShotResult<void>> earlier = std::exchange(m_folderWorkDone, folderWorkDone);
    const FolderTurn turn(folderWorkDone);
    if (earlier) {
        QObject anchor;
        co_await earlier->wait(anchor);
        if (!self || m_loadGeneration != requested)
            throw CancelledError();
    }
    FileOps& files = m_services.files;
    const QString folder = modelDirectory();
    // The ONNX folder as the model manager installed it: its marker and the
    // files it lists, attributes only (the contents were hashed at install).
    // The folder holds no licence beside it and the runner caches nothing in
    // it, so nothing here writes to it.
    QCoro::Task<std::optional<QString>> checking = runOnThreadPool(
        [&files, folder] { return OnnxSpeechModelFolders::installedQwen3FolderRevision(files, folder); });
    const std::optional<QString> revision = co_await std::move(checking);
    // An unload or a newer load meanwhile means this model is not wanted.
    if (!self || m_loadGeneration != requested)
        throw CancelledError();
    if (!revision)
        throw Qwen3ASR17BError::modelNotLoaded();
    if (backendDisabled())
        throw Qwen3ASR17BError::backendDisabled();

    // Always from nothing: two models would not fit.
    dropModelAndSession();
    const quint64 generation = requested;
    const Clock& clock = m_services.clock;
    const double started = clock.nowSeconds();
    // What is loaded: the files of the source folder at the revision their
    // install recorded (its first 8 digits, as the folder's name has them).
    logLine(kQwen3LogTag, u"Loading %1/%2@%3"_s.arg(OnnxSpeechModelFolders::kQwen3SourceRepository,
                                                     OnnxSpeechModelFolders::kQwen3SourceFolder, revision->left(8)));
    DeviceMemoryUtil& breakers = m_services.breakers;
    MlxRuntime& mlx = m_services.mlx;
    Qwen3AsrRuntime& runtime = m_services.runtime;
    breakers.setQwenMLXInFlight(true);

    struct Loaded {
        std::shared_ptr<Qwen3AsrModel> model;
        QString audioTowerType;
    };
    const MlxDevice device = mlxDevice();
    Loaded loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<Loaded> loading = runOnThreadPool([&mlx, &runtime, folder, device] {
            Loaded result;
            mlx.runInErrorScope(device, [&] { result.model = runtime.loadModel(folder); });
            if (!result.model)
                throw MlxLoaderError::unreadableModel(u"the library returned no model"_s);
            result.audioTowerType = audioTowerWeightType(*result.model);
            return result;
        });
        loaded = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        mlx.clearCache();
        breakers.setQwenMLXInFlight(false);
        throw Qwen3ASR17BError::transcriptionFailed(qwen3FailureDescription(failure));
    }
    if (!self || m_loadGeneration != generation) {
        // Overtaken: keeping the model would leave it resident after the
        // unload or under the newer load.
        loaded.model.reset();
        mlx.clearCache();
        breakers.setQwenMLXInFlight(false);
        throw CancelledError();
    }
    m_model = std::move(loaded.model);
    logLine(kQwen3LogTag, u"Model loaded in %1s"_s.arg(clock.nowSeconds() - started, 0, 'f', 2));
    logLine(kQwen3LogTag, u"audio tower weights=%1 input cast to weight dtype (speech library build: %2)"_s.arg(
                          loaded.audioTowerType, runtime.libraryBuildName()));
    breakers.setQwenMLXInFlight(false);
}

QCoro::Task<void> Qwen3ASR17BContext::unload() {
    ++m_loadGeneration;
    dropModelAndSession();
    co_return;
}

void Qwen3ASR17BContext::dropModelAndSession() {
    if (const std::shared_ptr<Qwen3ASR17BLiveSession> session = std::exchange(m_activeLiveSession, nullptr))
        cancelSession(*session);
    m_model.reset();
    m_services.mlx.clearCache();
}

void Qwen3ASR17BContext::endLiveSessionMark(Qwen3ASR17BLiveSession& session) {
    if (std::exchange(session.m_ended, true))
        return;
    m_services.breakers.setQwenMLXInFlight(false);
}

void Qwen3ASR17BContext::cancelSession(Qwen3ASR17BLiveSession& session) {
    try {
        m_services.mlx.runInErrorScope(mlxDevice(), [&] { session.session->cancel(); });
    } catch (...) {
        // The session is given up either way.
        logLine(kQwen3LogTag, u"Live session cancel failed: "_s + qwen3FailureDescription(std::current_exception()));
    }
    session.resultTask->fail(std::make_exception_ptr(CancelledError()));
    endLiveSessionMark(session);
}

std::shared_ptr<Qwen3ASR17BLiveSession> Qwen3ASR17BContext::startLiveSession(std::optional<QString> language) {
    checkCanTranscribe();
    if (backendDisabled())
        throw Qwen3ASR17BError::backendDisabled();
    if (m_offlineTranscriptionActive)
        throw Qwen3ASR17BError::transcriptionFailed(u"another offline transcription is active"_s);
    auto result = std::make_shared<OneShotResult<QString>>();
    m_services.breakers.setQwenMLXInFlight(true);
    std::shared_ptr<Qwen3AsrStreamingSession> session;
    try {
        const Qwen3AsrGenerationSettings settings = qwen3GenerationSettings(std::move(language));
        m_services.mlx.runInErrorScope(mlxDevice(), [&] {
            session = m_model->startStreamingSession(settings, [result](const QString& text, std::exception_ptr error) {
                if (error)
                    result->fail(std::move(error));
                else
                    result->resolve(text);
            });
        });
    } catch (...) {
        m_services.breakers.setQwenMLXInFlight(false);
        std::rethrow_exception(qwen3EngineFailure(std::current_exception()));
    }
    m_activeLiveSession = std::make_shared<Qwen3ASR17BLiveSession>(std::move(session), std::move(result));
    return m_activeLiveSession;
}

QCoro::Task<QString> Qwen3ASR17BContext::finishLiveSession(std::shared_ptr<Qwen3ASR17BLiveSession> session) {
    // A finish already waiting on it holds the session's end.
    if (!session || m_activeLiveSession != session || session->m_finishing)
        throw Qwen3ASR17BError::transcriptionFailed(u"live session is no longer active"_s);
    session->m_finishing = true;
    const QPointer<Qwen3ASR17BContext> self(this);
    MlxRuntime& mlx = m_services.mlx;
    DeviceMemoryUtil& breakers = m_services.breakers;
    try {
        mlx.runInErrorScope(mlxDevice(), [&] { session->session->endInput(); });
    } catch (...) {
        session->resultTask->fail(std::current_exception());
    }
    QString text;
    std::exception_ptr failure;
    try {
        QObject anchor;
        auto waiting = session->resultTask->wait(anchor);
        text = co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancel or unload meanwhile has ended the session already, and a
    // newer session is not this one's to end.
    if (self && m_activeLiveSession == session)
        m_activeLiveSession.reset();
    if (!std::exchange(session->m_ended, true))
        breakers.setQwenMLXInFlight(false);
    mlx.clearCache();
    if (failure)
        std::rethrow_exception(failure);
    co_return text;
}

void Qwen3ASR17BContext::cancelLiveSession(const std::shared_ptr<Qwen3ASR17BLiveSession>& session) {
    if (!session || m_activeLiveSession != session)
        return;
    m_activeLiveSession.reset();
    cancelSession(*session);
    m_services.mlx.clearCache();
}
