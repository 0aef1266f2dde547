#pragma once

#include "audio/chunks/BoundedChunkPlanner.h"
#include "recognition/qwen3/Qwen3ASR17BLiveSession.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "runtimes/mlx/MlxRuntime.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

class Clock;
class DeviceMemoryUtil;
class FileOps;
class MappedNormalizedAudioSource;
class ModelStore;
class Qwen3AsrModel;
class Qwen3AsrRuntime;
class SettingsStore;
struct NormalizedAudioSourceReceipt;
struct Qwen3AsrGenerationResult;
struct Qwen3AsrGenerationSettings;
template <typename T>
class OneShotResult;

// The Qwen3-ASR 1.7B (8-bit, MLX) engine object: owns the loaded model and
// every use of it — load and unload under the Qwen3-ASR crash breaker's
// in-flight marks, offline transcription in bounded windows, and the end of
// a live session.
//
// Lives on the thread that made it, where every call runs; its coroutines
// interleave at their awaits, so a request that waits on the library (a
// load, a streamed window, a live session's result) lets others run, and
// state that matters is re-checked after each await. Library work runs on
// the thread pool inside MLX's error scope.
class Qwen3ASR17BContext final : public QObject {
    Q_OBJECT

public:
    struct Services {
        Qwen3AsrRuntime& runtime;
        MlxRuntime& mlx;
        DeviceMemoryUtil& breakers;
        // The crash breakers' store, which holds "qwenMLXFailCount".
        const SettingsStore& settings;
        FileOps& files;
        // Where the model folder is.
        const ModelStore& store;
        const Clock& clock;
    };

    // Called synchronously: after each completed window and, when streaming,
    // for each token from the pool thread that streams it.
    using ProgressCallback = std::function<void(const Qwen3ASR17BTranscriptionResult&)>;

    static constexpr qint64 kSampleRate = 16'000;
    static constexpr int kMaximumNewTokens = 448;

    explicit Qwen3ASR17BContext(Services services, QObject* parent = nullptr);
    // Cancels an active live session, giving back its in-flight mark.
    ~Qwen3ASR17BContext() override;

    // Computed afresh on every call; nothing is created on disk.
    QString modelDirectory() const;

    // Throws Qwen3ASR17BError; a load overtaken by an unload or a newer
    // load while the library was loading gives its model up and throws
    // CancelledError. Loads take the model folder one at a time: a newer
    // load checks the folder only once the older one is done with it.
    QCoro::Task<void> load();
    // Never fails.
    QCoro::Task<void> unload();

    bool isLoaded() const { return m_model != nullptr; }
    bool offlineTranscriptionActive() const { return m_offlineTranscriptionActive; }
    std::shared_ptr<Qwen3ASR17BLiveSession> activeLiveSession() const { return m_activeLiveSession; }

    // 16 kHz mono samples; `language` is the model's language hint.
    // `finalOnly` decodes each window in one call, otherwise as a token
    // stream with a partial result per token. Throws Qwen3ASR17BError or
    // CancelledError.
    QCoro::Task<Qwen3ASR17BTranscriptionResult> transcribe(std::vector<float> samples, std::optional<QString> language,
                                                           bool finalOnly, ProgressCallback onProgress = {},
                                                           std::stop_token stop = {});
    // The same over a normalised file, read mapped window by window; also
    // throws the file's error and NormalizedAudioSourceError invalidPayloadSize.
    QCoro::Task<Qwen3ASR17BTranscriptionResult> transcribeNormalizedAudio(NormalizedAudioSourceReceipt receipt,
                                                                          std::optional<QString> language,
                                                                          bool finalOnly,
                                                                          ProgressCallback onProgress = {},
                                                                          std::stop_token stop = {});

    // Makes the library's streaming session on the loaded model the active
    // live session, holding one in-flight mark until it ends. Nothing in the
    // program starts one; finish and cancel are what the callers use.
    std::shared_ptr<Qwen3ASR17BLiveSession> startLiveSession(std::optional<QString> language = std::nullopt);
    // The session's final text; throws its failure, or Qwen3ASR17BError
    // transcriptionFailed when it is not the active session.
    QCoro::Task<QString> finishLiveSession(std::shared_ptr<Qwen3ASR17BLiveSession> session);
    // Nothing when it is not the active session.
    void cancelLiveSession(const std::shared_ptr<Qwen3ASR17BLiveSession>& session);

    // The window list: [0, n) in order, each window at most 30 s and cut at
    // the quietest 0.2 s frame of its last 5 s, the last one at least 1 s.
    static std::vector<BoundedChunk> boundedLowEnergyChunks(std::span<const float> samples);
    static std::vector<BoundedChunk> boundedLowEnergyChunks(const MappedNormalizedAudioSource& samples);
    // Where a window that hit the token limit is cut in two: the quietest
    // frame centre between 30 % and 70 % of it; none for a window under 4 s
    // or when a half would be under 1 s.
    static std::optional<qint64> lowEnergySplitPoint(BoundedChunk window, std::span<const float> samples);

private:
    using WindowReader = std::function<std::vector<float>(BoundedChunk)>;
    struct WindowRun {
        std::shared_ptr<Qwen3AsrModel> model;
        std::vector<BoundedChunk> windows;
        double audioDuration = 0;
        WindowReader reader;
        std::optional<QString> language;
        bool finalOnly = true;
        ProgressCallback onProgress;
        std::stop_token stop;
    };
    // What a streamed partial shows, fixed while the window streams; only
    // the running text grows.
    struct StreamingPartial {
        QStringList windowTexts;
        QStringList lines;
        double audioDuration = 0;
        double started = 0;
        QString detectedLanguage;
        int chunksCompleted = 0;
        int chunksTotal = 0;
        ProgressCallback onProgress;
        const Clock* clock = nullptr;
        QString runningText;
    };

    QCoro::Task<Qwen3ASR17BTranscriptionResult> transcribeChunks(WindowRun run);
    // None when the window reached the token limit.
    QCoro::Task<std::optional<Qwen3AsrGenerationResult>> generateFinalOnly(std::shared_ptr<Qwen3AsrModel> model,
                                                                            std::vector<float> samples,
                                                                            Qwen3AsrGenerationSettings settings);
    QCoro::Task<std::optional<Qwen3AsrGenerationResult>> generateStreaming(std::shared_ptr<Qwen3AsrModel> model,
                                                                            std::vector<float> samples,
                                                                            Qwen3AsrGenerationSettings settings,
                                                                            StreamingPartial partial,
                                                                            std::stop_token stop);
    static void publishStreamingPartial(StreamingPartial& partial, const QString& token);

    // The checks that refuse a transcription before anything runs.
    void checkCanTranscribe() const;
    MlxDevice mlxDevice() const;
    bool backendDisabled() const;
    // Cancels the active live session, drops the model and clears MLX's
    // buffer cache; the load's own first step.
    void dropModelAndSession();
    // Ends the session's in-flight mark, once.
    void endLiveSessionMark(Qwen3ASR17BLiveSession& session);
    void cancelSession(Qwen3ASR17BLiveSession& session);

    Services m_services;
    std::shared_ptr<Qwen3AsrModel> m_model;
    std::shared_ptr<Qwen3ASR17BLiveSession> m_activeLiveSession;
    bool m_offlineTranscriptionActive = false;
    // Bumped by every unload and at the start of every load: a load that
    // finds it changed after it waited or after the library answered was
    // overtaken.
    quint64 m_loadGeneration = 0;
    // Settled when the latest load is done with the model folder (its check
    // and the library's load); the next load waits for it.
    std::shared_ptr<OneShotResult<void>> m_folderWorkDone;
};
