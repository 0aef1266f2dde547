#pragma once

#include "core/Clock.h"
#include "llm/LibLlama.h"
#include "llm/models/LLMModelManager.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ApplicationActivity;
class LLMChatChannel;
class LLMChatStream;
class TaskHandle;

// The one way the application uses the local language model. It loads the
// selected model into the actor on first need (one load however many ask),
// turns requests into prompts through the model family's template, runs
// one-shot completions against a time-out and streamed chat answers cut at
// the template's stop strings, and unloads the model after 600 s unused
// (checked every 60 s), after 60 s unused when the application resigns
// active, and when the selection moves away from the loaded model.
//
// GUI thread: every call is made there and resumes there; the model's work
// runs inside the actor. The service must outlive the work it was asked for
// (the composition root keeps it for the whole process). Design notes: docs/design/llm-features.md.
class LLMService final : public QObject, public LLMModelPreloader {
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)

public:
    struct ChatTurn {
        enum class Role { user, assistant };
        Role role = Role::user;
        QString content;

        bool operator==(const ChatTurn&) const = default;
    };

    struct Services {
        // The selection, the catalogue entry and its file; "llmSelectionChanged".
        LLMModelManager& models;
        // lastUsedAt, in monotonic seconds (awake time, as the idle rules mean it).
        const Clock& clock;
        // The idle check and the completions' time-outs.
        TimerSource& timers;
        // Resignations of the active state.
        ApplicationActivity& activity;
        const LlamaBridgeFunctions& bridge = llamaBridgeFunctions();
        LibLlama::Options libOptions = {};
    };

    static constexpr double kIdleTimeoutSeconds = 600.0;
    static constexpr double kIdleCheckIntervalSeconds = 60.0;
    static constexpr double kResignActiveIdleSeconds = 60.0;
    static constexpr int kDefaultContextSize = 65536;
    // Characters of a chat answer held back so that a stop string split over
    // pieces can still be cut: one less than the longest stop string
    // ("<|start_header_id|>", 19), so that no stop string can leak.
    static constexpr int kStreamHoldBackCharacters = 18;

    // Schedules the idle check and listens for the selection and for
    // resignations of the active state.
    explicit LLMService(Services services, QObject* parent = nullptr);
    ~LLMService() override;

    bool isLoaded() const { return m_isLoaded; }
    bool isLoading() const { return m_isLoading; }
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString>& currentLoadedModelID() const { return m_currentLoadedModelID; }
    // Monotonic seconds of the end of the last load or generation.
    double lastUsedAt() const { return m_lastUsedAt; }
    LibLlama& lib() { return *m_lib; }

    // Makes the selected model the loaded one. Throws LLMServiceError:
    // modelNotSelected, modelFileMissing, loadFailed.
    QCoro::Task<> ensureModelLoaded();
    // The answer to one user message, cleaned by the template. Throws what
    // ensureModelLoaded throws, generationFailed, or generationTimeout, which
    // comes only once the running generation has returned.
    QCoro::Task<QString> complete(QString prompt, int maxTokens, double timeoutSeconds);
    // The same answer, and whether the generation stopped only at `maxTokens`
    // (the answer may be cut short). Fails as complete does.
    struct Completion {
        QString text;
        bool hitTokenLimit = false;
    };
    QCoro::Task<Completion> completeReportingLimit(QString prompt, int maxTokens, double timeoutSeconds);
    // A chat answer as it is generated, cut at the first stop string; ends
    // with LLMServiceError (cancelled, or a load's failure). With a session
    // the actor reuses the chat's KV cache between turns.
    std::unique_ptr<LLMChatStream> streamChat(std::optional<QString> systemPrompt, QList<ChatTurn> history,
                                              QString userMessage, int maxTokens,
                                              std::optional<QString> sessionID);
    // Stops the running chat answer.
    void cancelGeneration();
    // Stops the running chat answer and frees the model. Never fails.
    QCoro::Task<> unload();

    // LLMModelPreloader: a load whose outcome is ignored.
    void preloadSelectedModel() override;

Q_SIGNALS:
    void isLoadedChanged();
    void isLoadingChanged();
    void isGeneratingChanged();

private:
    struct LoadingTask;

    QCoro::Task<> runLoadTask(QString path, QString modelID);
    QCoro::Task<LibLlama::Generated> raceGeneration(ChatPrompt prompt, int maxTokens, double timeoutSeconds);
    QCoro::Task<> runChat(std::shared_ptr<LLMChatChannel> channel, std::shared_ptr<TaskHandle> task,
                          std::optional<QString> systemPrompt, QList<ChatTurn> history, QString userMessage,
                          int maxTokens, std::optional<QString> sessionID);
    void unloadWhenIdleFor(double seconds);
    void selectionChanged();
    void setIsLoaded(bool value);
    void setIsLoading(bool value);
    void setIsGenerating(bool value);
    void markUsed();
    void raiseStopFlag();

    Services m_services;
    std::unique_ptr<LibLlama> m_lib;
    bool m_isLoaded = false;
    bool m_isLoading = false;
    bool m_isGenerating = false;
    std::optional<QString> m_currentLoadedModelID;
    double m_lastUsedAt = 0;
    std::shared_ptr<LoadingTask> m_loadingTask;
    // The unload that runs; a load waits for it, so that a stale unload
    // never frees the model that a newer load brought in.
    std::shared_ptr<LoadingTask> m_unloadingTask;
    std::shared_ptr<TaskHandle> m_currentGenerationTask;
    std::unique_ptr<TimerSource::Timer> m_idleTimer;
};
