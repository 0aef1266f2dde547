#pragma once

#include "core/SerialExecutor.h"
#include "library/receipts/VirevidExecutionReceipt.h"
#include "recognition/virevid/AccumulatedSegment.h"
#include "recognition/virevid/VirevidAbortLedger.h"
#include "recognition/virevid/VirevidAudioSamples.h"
#include "recognition/virevid/VirevidCoreMLEncoder.h"
#include "recognition/virevid/VirevidEncoderLoadDiagnostics.h"
#include "recognition/virevid/VirevidEncoderLoadPlan.h"
#include "recognition/virevid/VirevidLanguageRoute.h"
#include "recognition/virevid/VirevidSegmentCallbackState.h"
#include "recognition/virevid/VirevidVocabularyPromptFitter.h"
#include "runtimes/virevid/VirevidRuntime.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CoreMLFallbackRegistry;
class DeviceMemoryUtil;
class FileOps;
class OsFeatures;
class SettingsStore;
class TemporaryFolders;

// The engine object for Virevid models: owns one library context (the model)
// and one decoding state, and makes them from a ggml model file, choosing
// between a Core ML encoder beside the model and the model's own encoder
// under the Metal crash breaker.
//
// Lives on the thread that made it. Its library work (prompt fits and
// transcriptions) runs one job at a time on its own executor; the handles
// are used by nothing else. What a run leaves behind (the receipt, the
// segments, the failure flag) may be read from any thread.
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
        // Tells the main-thread watchdog that the GUI thread runs; called as
        // each live segment delivery starts there. May be empty.
        std::function<void()> mainThreadHeartbeat = {};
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

    // The library's parameters of one run, with the copies of the strings
    // they point to; they live as long as the run.
    class RunParameters {
    public:
        RunParameters() = default;
        RunParameters(const RunParameters&) = delete;
        RunParameters& operator=(const RunParameters&) = delete;

        VirevidFullParams params;

    private:
        friend class VirevidContext;
        std::string m_language;
        std::string m_prompt;
    };

    // One transcription of 16 kHz mono samples, in the engine's turn: the
    // vocabulary prompt fitted, the language settled, one native pass or
    // voice-activity windows, every step in lastExecutionReceipt(). `mode`
    // "fast" decodes greedily, anything else with beam search. Without
    // `vadModelPath` the windows cannot be taken and one pass runs. Segments
    // go to the installed segment callback while decoding when
    // `emitSegments` is set. The run is registered in abortState() under
    // `operationID`, or a fresh number. Never fails: the caller reads
    // lastTranscriptionFailed() and the receipt.
    QCoro::Task<VirevidLanguageRoute> fullTranscribe(VirevidAudioSamples samples, QString language, QString prompt,
                                                     QString mode, bool useVAD, std::optional<QString> vadModelPath,
                                                     bool emitSegments,
                                                     std::optional<quint64> operationID = std::nullopt);

    // The parameters of a run in `mode` over `sampleCount` samples.
    void makeFullParams(RunParameters& run, const QString& mode, qint64 sampleCount, int threads,
                        const QString& language, const QString& fittedPrompt);

    VirevidAbortLedger& abortState() { return m_abortState; }
    bool isTranscribing() const { return m_isTranscribing.load(); }
    bool lastTranscriptionFailed() const;
    quint64 executionGeneration() const;
    // The latest run's receipt, finished or not; none before the first run.
    std::optional<VirevidExecutionReceipt> lastExecutionReceipt() const;
    // The latest run's segments on the whole input's timeline.
    std::vector<AccumulatedSegment> accumulatedSegments() const;
    QString transcriptionText() const;
    QString timestampedTranscriptionText() const;

    // The live segment callback of the next run, called on this object's
    // thread. The run's end cancels it: each run that feeds a preview
    // installs its own.
    void setSegmentCallback(VirevidSegmentCallback callback);
    void clearSegmentCallback();

private:
    struct Request {
        VirevidAudioSamples samples;
        QString language;
        QString prompt;
        QString mode;
        bool useVAD = false;
        std::optional<QString> vadModelPath;
        bool emitSegments = false;
        std::optional<quint64> operationID;
    };
    // The cached voice-activity context, freed when the object goes.
    class VadCache {
    public:
        explicit VadCache(VirevidRuntime& runtime) : m_runtime(runtime) {}
        ~VadCache() { reset(); }
        VadCache(const VadCache&) = delete;
        VadCache& operator=(const VadCache&) = delete;
        void reset();

        VirevidRuntime& m_runtime;
        VirevidVadContext* context = nullptr;
        std::optional<QString> modelPath;
        std::optional<QString> modelSHA256;
    };

    VirevidLanguageRoute runTranscription(const Request& request);
    void runSinglePass(const VirevidAudioSamples& samples, const VirevidFullParams& params, VirevidCppState* state);
    void runVADWindows(const VirevidAudioSamples& samples, const VirevidFullParams& params,
                       const QString& vadModelPath, VirevidCppState* state);
    void finishRun(RunParameters& run, quint64 operation);
    VirevidVadContext* vadContext(const QString& modelPath);
    std::optional<QString> vadModelSHA256(const QString& modelPath);
    std::shared_ptr<VirevidSegmentCallbackState> callbackState() const;
    void setCallbackWindow(qint64 offsetMs10, int baseSegmentIndex);
    void collectSegments(VirevidCppState* state, qint64 offsetMs10, qsizetype& added,
                         std::optional<QString>& fingerprint);
    void changeReceipt(const std::function<void(VirevidExecutionReceipt&)>& change);
    void markFailed();

    Services m_services;
    std::unique_ptr<LoadedModel> m_model;
    VirevidAbortLedger m_abortState;
    std::atomic<bool> m_isTranscribing = false;
    VadCache m_vad;

    // Guards what a run leaves for readers on other threads.
    mutable std::mutex m_runLock;
    bool m_lastTranscriptionFailed = false;
    quint64 m_executionGeneration = 0;
    std::optional<VirevidExecutionReceipt> m_lastExecutionReceipt;
    std::vector<AccumulatedSegment> m_accumulatedSegments;
    std::shared_ptr<VirevidSegmentCallbackState> m_callbackState;

    // Last, so that it goes first: its destruction waits for a running job
    // that may still use the handles.
    SerialExecutor m_work {QStringLiteral("VirevidContext")};
};
