#pragma once

#include "audio/chunks/BoundedChunkPlanner.h"
#include "core/OneShotResult.h"
#include "core/CancelledError.h"
#include "core/SerialExecutor.h"
#include "core/SerialExecutorError.h"
#include "models/checks/EngineModelChecks.h"
#include "recognition/sensevoice/SenseVoiceProcessState.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"
#include "runtimes/mlx/MlxRuntime.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <type_traits>
#include <vector>

class Clock;
class DeviceMemoryUtil;
class MemoryStatus;
class SenseVoiceModel;
class SenseVoiceModelRuntime;
class SettingsStore;
struct NormalizedAudioSourceReceipt;
struct SenseVoiceModelOutput;

// The SenseVoice Small engine object: finds and checks its model folder,
// loads the model on MLX under the GPU crash breaker (device, precision,
// in-flight sentinel, fail count), releases it, and turns 16 kHz mono samples
// or a note's normalised copy into sentence-timed text, in chunks of at most
// 30 s for long audio.
//
// Lives on the thread that made it, where its coroutines run. It is
// serialised: requests take their turn first come first served and hold it
// to their end, so a load, a release and a transcription never overlap. The
// MLX work of a request runs on the engine's own worker, one call at a time.
class SenseVoiceContext final : public QObject {
    Q_OBJECT

public:
    struct ModelFile {
        QString relativePath;
        qint64 byteCount = 0;
        bool operator==(const ModelFile&) const = default;
    };

    struct TimedTranscriptSegment {
        double start = 0;
        double end = 0;
        QString text;
        bool operator==(const TimedTranscriptSegment&) const = default;
    };

    struct Services {
        SenseVoiceModelRuntime& runtime;
        MlxRuntime& mlx;
        // The installation check and the model folder's location.
        EngineModelChecks& checks;
        // The crash breaker: sentinel, fail count and GPU gate.
        DeviceMemoryUtil& breaker;
        // Holds "senseVoiceMLXFailCount" and "senseVoiceForceFloat32".
        SettingsStore& settings;
        MemoryStatus& memory;
        const Clock& clock;
        SenseVoiceProcessState& process = SenseVoiceProcessState::shared();
    };

    static constexpr qint64 kSampleRate = 16'000;
    // Longer input is chunked: 30 s.
    static constexpr qint64 kSinglePassSampleLimit = 480'000;

    explicit SenseVoiceContext(Services services, QObject* parent = nullptr);
    ~SenseVoiceContext() override;

    // "model.safetensors" of the fp16 size, then the auxiliary files.
    static const std::vector<ModelFile>& requiredFiles();
    // Their sum, 468490635 bytes: the disk space a download needs.
    static qint64 expectedInstalledByteCount();
    static QString modelFolderName();

    // The Models folder that holds, or will hold, "SenseVoiceSmallMLX".
    QString modelDirectory() const;
    // The stored precision of an intact model in `modelFolder`; none when
    // it is not installed.
    std::optional<EngineModelChecks::SenseVoiceVariant> isModelInstalled(const QString& modelFolder) const;
    std::optional<int> appleGPUFamily() const;
    // "active N MB, cache N MB" of MLX's memory.
    QString mlxMemoryText() const;
    // "N MB" of the process's resident size.
    QString residentMemoryText() const;

    bool isLoaded() const { return m_model != nullptr; }
    // The device of the last load.
    MlxDevice inferenceDevice() const { return m_inferenceDevice; }

    // Throws SenseVoiceError, MlxLoaderError (the library's loader) or
    // CancelledError when the engine went away meanwhile.
    QCoro::Task<void> load();
    // Never fails.
    QCoro::Task<void> release();

    QCoro::Task<SenseVoiceTranscriptionResult> transcribe(std::vector<float> samples,
                                                          std::optional<QString> language = std::nullopt,
                                                          SenseVoiceProgressCallback progress = {},
                                                          std::stop_token stop = {});
    // Also NormalizedAudioSourceError invalidPayloadSize for a file whose size
    // is not sampleCount × 4, and PosixError when it cannot be opened.
    QCoro::Task<SenseVoiceTranscriptionResult> transcribeNormalizedAudio(NormalizedAudioSourceReceipt receipt,
                                                                         std::optional<QString> language = std::nullopt,
                                                                         SenseVoiceProgressCallback progress = {},
                                                                         std::stop_token stop = {});

    // The transcript text rules. A character is a user-perceived character
    // and takes the class of its first scalar. Pure; any thread.
    static void appendTimedSegments(const QString& text, std::vector<TimedTranscriptSegment>& segments, double start,
                                    double end);
    static QString joinedSegmentText(const std::vector<TimedTranscriptSegment>& segments);
    static QString timestampedSegmentText(const std::vector<TimedTranscriptSegment>& segments);
    static QStringList splitSentences(const QString& text);
    static QStringList splitLongSentence(const QString& sentence);
    // The run of attaching punctuation at the start of the text.
    static QString leadingAttachingPunctuation(const QString& text);
    static bool isCJKOrKana(QStringView character);
    static bool isCJKKanaOrHangul(QStringView character);
    static bool isAttachingPunctuation(QStringView character);

private:
    // What a blocking MLX job needs of the engine: copied into the job.
    struct MlxSession {
        MlxRuntime& mlx;
        DeviceMemoryUtil& breaker;
        SenseVoiceProcessState& process;
        MlxDevice device;
    };
    // The samples of [lo, hi) of the run's input; called on the worker.
    using SampleProvider = std::function<std::vector<float>(qint64 lo, qint64 hi)>;
    struct ChunkInference {
        QString text;
        QString language;
        QString emotion;
    };
    // Ends the holder's turn on every way out.
    class TurnHold {
    public:
        explicit TurnHold(SenseVoiceContext* context) : m_context(context) {}
        ~TurnHold();
        TurnHold(const TurnHold&) = delete;
        TurnHold& operator=(const TurnHold&) = delete;

    private:
        QPointer<SenseVoiceContext> m_context;
    };

    // A job on the engine's worker. When the engine goes before a queued job
    // ran, the request ends as cancelled rather than as a queue failure.
    template <typename F>
    QCoro::Task<std::invoke_result_t<F>> onWorker(F job) {
        using R = std::invoke_result_t<F>;
        const QPointer<SenseVoiceContext> self(this);
        QCoro::Task<R> running = m_mlxWork.run(std::move(job));
        try {
            if constexpr (std::is_void_v<R>) {
                co_await std::move(running);
                co_return;
            } else {
                co_return co_await std::move(running);
            }
        } catch (const SerialExecutorError&) {
            if (!self)
                throw CancelledError();
            throw;
        }
    }

    QCoro::Task<void> waitForTurn();
    void endTurn();

    QCoro::Task<void> releaseModel();
    MlxSession mlxSession() const;
    qint64 failCount() const;
    // The breaker and the model, checked before every transcription.
    void checkReadyToTranscribe() const;

    QCoro::Task<SenseVoiceTranscriptionResult> transcribeSinglePass(SampleProvider provider, qint64 count,
                                                                    QString language, std::stop_token stop);
    QCoro::Task<SenseVoiceTranscriptionResult> transcribeChunks(double duration, std::vector<BoundedChunk> plan,
                                                                SampleProvider provider, QString language,
                                                                SenseVoiceProgressCallback progress,
                                                                std::shared_ptr<SenseVoiceModel> model,
                                                                std::stop_token stop);

    // Blocking; on the worker. Runs `work` with the session's device inside
    // MLX's error scope, bracketed by the in-flight sentinel. An MLX failure
    // is counted and becomes transcriptionFailed ("MLX error: ..."); any
    // other error passes unchanged.
    static void withMLXCrashBreaker(const MlxSession& session, bool recordSuccess, const std::function<void()>& work);
    static void drainStaleMLXStreamError(const MlxSession& session);
    static SenseVoiceModelOutput runSinglePassInference(SenseVoiceModel& model, std::span<const float> samples,
                                                        const QString& language);
    static ChunkInference runChunkInference(SenseVoiceModel& model, std::span<const float> samples,
                                            const QString& language);

    Services m_services;
    std::shared_ptr<SenseVoiceModel> m_model;
    MlxDevice m_inferenceDevice = MlxDevice::cpu;
    bool m_busy = false;
    std::deque<std::shared_ptr<OneShotResult<void>>> m_waiting;
    // Last, so that it goes first: its destruction waits for a running job.
    SerialExecutor m_mlxWork {QStringLiteral("SenseVoiceContext")};
};
