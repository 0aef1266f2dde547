#pragma once

#include "core/SerialExecutor.h"
#include "recognition/virevid/VirevidCoreMLEncoder.h"
#include "recognition/virevid/VirevidEncoderLoadDiagnostics.h"
#include "recognition/virevid/VirevidEncoderLoadPlan.h"
#include "recognition/virevid/VirevidLanguageRoute.h"
#include "recognition/virevid/VirevidVocabularyPromptFitter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class CoreMLFallbackRegistry;
class DeviceMemoryUtil;
class FileOps;
class OsFeatures;
class SettingsStore;
class TemporaryFolders;
class VirevidRuntime;
struct VirevidCppContext;
struct VirevidCppState;

// The engine object for Virevid models: owns one library context (the model)
// and one decoding state, and makes them from a ggml model file, choosing
// between a Core ML encoder beside the model and the model's own encoder
// under the Metal crash breaker.
//
// Lives on the thread that made it. Its library work (the prompt fit now,
// transcriptions later) runs one job at a time on its own executor; the
// handles are used by nothing else.
class VirevidContext final : public QObject, public VirevidVocabularyPromptFitter {
    Q_OBJECT

public:
    struct Services {
        VirevidRuntime& runtime;
        // The Metal crash breaker; its settings store is `settings`.
        DeviceMemoryUtil& metalBreaker;
        // Holds "virevidMetalFailCount".
        const SettingsStore& settings;
        FileOps& files;
        // Where the link that hides a damaged Core ML encoder is made.
        TemporaryFolders& temporaryFolders;
        // The Core ML gate: without it no encoder folder is checked and the
        // model's own encoder is loaded on the CPU.
        const OsFeatures& os;
        const VirevidCoreMLEncoderFiles& encoderFiles = virevidCoreMLEncoderFiles();
        VirevidEncoderLoadDiagnostics& encoderDiagnostics = VirevidEncoderLoadDiagnostics::shared();
        // Receives the integrity events of a failed encoder check.
        CoreMLFallbackRegistry& integrityEvents;
        // The logical processors behind the runs' thread counts.
        int logicalProcessorCount = QThread::idealThreadCount();
    };

    // From this Metal failure count on, the model is loaded for the CPU.
    static constexpr qint64 kMetalFailCountForCPU = 2;

    // The handles of one successful load, freed together (state first)
    // unless an engine object takes them over.
    class LoadedModel {
    public:
        LoadedModel(VirevidRuntime& runtime, VirevidCppContext* context, VirevidCppState* state,
                    VirevidEncoderLoadPlan::Outcome outcome);
        ~LoadedModel();
        LoadedModel(const LoadedModel&) = delete;
        LoadedModel& operator=(const LoadedModel&) = delete;

        VirevidCppContext* context() const { return m_context; }
        VirevidCppState* state() const { return m_state; }
        VirevidEncoderLoadPlan::Outcome outcome() const { return m_outcome; }

    private:
        VirevidRuntime& m_runtime;
        VirevidCppContext* m_context;
        VirevidCppState* m_state;
        VirevidEncoderLoadPlan::Outcome m_outcome;
    };

    // Blocking, while the library reads the whole model; any thread, and two
    // loads may run at once. Throws VirevidError couldNotInitializeContext,
    // or the runtime's VirevidRuntimeError when the library is not built in.
    // Every handle of a failed attempt is freed and the link folder is gone
    // on every way out.
    static std::unique_ptr<LoadedModel> loadModel(const Services& services, const QString& modelPath);
    // loadModel on the thread pool, and the engine object made on the
    // caller's thread.
    static QCoro::Task<std::shared_ptr<VirevidContext>> createContext(Services services, QString modelPath);

    VirevidContext(Services services, std::unique_ptr<LoadedModel> model, QObject* parent = nullptr);
    // Waits for a running job, then frees the state and the context.
    ~VirevidContext() override;

    VirevidCppContext* context() const { return m_model->context(); }
    VirevidCppState* state() const { return m_model->state(); }
    DeviceMemoryUtil& metalBreaker() const { return m_services.metalBreaker; }
    int logicalProcessorCount() const { return m_services.logicalProcessorCount; }

    // In the engine's turn, after any job queued before it.
    QCoro::Task<VirevidVocabularyPromptFit> promptFit(QString prompt) override;

    // The threads a transcription gives the library: two logical processors
    // stay free for the rest of the program, and never more than 8.
    int runThreads() const;

    // The language of the mel already computed into the object's state, on
    // `threads` threads. Blocking: only from inside the object's own turn
    // (a job of a transcription), since the state is used by nothing else.
    VirevidLanguagePreDetection detectLanguage(int threads);

private:
    Services m_services;
    std::unique_ptr<LoadedModel> m_model;
    // Last, so that it goes first: its destruction waits for a running job
    // that may still use the handles.
    SerialExecutor m_work {QStringLiteral("VirevidContext")};
};
