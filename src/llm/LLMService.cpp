/*
 * Runs the selected language model for one-shot completions and streamed chats, loading it on
 * demand and unloading it when it sits idle or the selection changes. Both kinds of request first
 * wait for the model, then build a prompt with the family's template and mark the service as
 * generating until they end. Loads and unloads are coroutines that others can wait for, so state
 * is read again after a wait. The generating flag and the time of last use decide whether an idle
 * check may unload.
 */
#include "llm/LLMService.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/Redaction.h"
#include "core/TaskHandle.h"
#include "core/WithTimeout.h"
#include "llm/ApplicationActivity.h"
#include "llm/ChatPromptTemplates.h"
#include "llm/LLMChatStream.h"
#include "llm/LLMServiceError.h"
#include "llm/LibLlamaError.h"
#include "llm/TextPieceStream.h"

#include <QFileInfo>
#include <QPointer>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the earliest stop string starts in the text (on equal starts, the
// earlier in the list); none when the text holds none.
std::optional<qsizetype> earliestStopIn(const QString& text, const QStringList& stops) {
    std::optional<qsizetype> earliest;
    for (const QString& stop : stops) {
        // Each stop is searched for, since list order says nothing about position: in
        // "a<eos>b<bos>" with "<bos>" listed first, the result is 1, where "<eos>" starts, not 7.
        const qsizetype at = text.indexOf(stop);
        if (at >= 0 && (!earliest || at < *earliest))
            earliest = at;
    }
    return earliest;
}

// A generation error's description for the service's own error.
QString generationErrorDescription(const std::exception_ptr& error) {
    return errorUserDescription(error, u"unknown"_s);
}

} // namespace

// A load or an unload that runs; everyone who waits for it meanwhile is
// told its outcome.
struct LLMService::LoadingTask {
    std::vector<std::shared_ptr<OneShotResult<void>>> waiters;

    void settle(const std::exception_ptr& failure) {
        // The list is emptied before anyone is told, so a waiter that resumes inside the loop
        // cannot change the vector being walked, and a second settle reaches nobody.
        for (const auto& waiter : std::exchange(waiters, {})) {
            if (failure)
                waiter->fail(failure);
            else
                waiter->resolve();
        }
    }
};

LLMService::LLMService(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_lib(std::make_unique<LibLlama>(m_services.bridge, m_services.libOptions)),
      m_lastUsedAt(m_services.clock.monotonicSeconds()) {
    QPointer<LLMService> self(this);
    m_idleTimer = m_services.timers.repeating(
        std::chrono::milliseconds(static_cast<qint64>(kIdleCheckIntervalSeconds * 1000)), this, [self] {
            if (self)
                self->unloadWhenIdleFor(kIdleTimeoutSeconds);
        });
    connect(&m_services.models, &LLMModelManager::llmSelectionChanged, this, [this] { selectionChanged(); });
    connect(&m_services.activity, &ApplicationActivity::applicationDidResignActive, this,
            [this] { unloadWhenIdleFor(kResignActiveIdleSeconds); });
}

LLMService::~LLMService() = default;

// Returns once the selected model is loaded, joining a running load or unload instead of starting
// a second one. It loops because the selection and the load state may both change while it is
// suspended.
QCoro::Task<> LLMService::ensureModelLoaded() {
    for (;;) {
        // An unload is waited for before m_isLoaded is looked at, because that flag stays true
        // until the unload has finished.
        if (m_unloadingTask) {
            auto waiter = std::make_shared<OneShotResult<void>>();
            m_unloadingTask->waiters.push_back(waiter);
            QObject anchor;
            co_await waiter->wait(anchor);
            continue;
        }
        const std::optional<QString> selected = m_services.models.selectedModelID();
        if (!selected)
            throw LLMServiceError::modelNotSelected();
        const std::optional<LLMModel> entry = m_services.models.findModel(*selected);
        if (!entry)
            throw LLMServiceError::modelNotSelected();
        if (m_isLoaded && m_currentLoadedModelID == selected)
            co_return;
        if (m_loadingTask) {
            auto waiter = std::make_shared<OneShotResult<void>>();
            m_loadingTask->waiters.push_back(waiter);
            QObject anchor;
            // If the shared load fails, the wait throws that same failure to this caller too.
            co_await waiter->wait(anchor);
            if (m_isLoaded && m_currentLoadedModelID == selected)
                co_return;
            // Another model was selected meanwhile: start over with the new selection.
            continue;
        }
        const QString path = m_services.models.fileURL(*entry);
        if (!QFileInfo::exists(path))
            throw LLMServiceError::modelFileMissing(path);
        setIsLoading(true);
        auto loading = std::make_shared<LoadingTask>();
        // Published before the first suspension, so a caller arriving during the load finds it and
        // waits.
        m_loadingTask = loading;
        std::exception_ptr failure;
        try {
            co_await runLoadTask(path, *selected);
        } catch (...) {
            // Kept rather than thrown at once, because the flag must be cleared and the waiters
            // told first.
            failure = std::current_exception();
        }
        // Cleared before settling: a resumed waiter that wants another model must start its own
        // load, not queue on a task that has already been settled.
        m_loadingTask.reset();
        setIsLoading(false);
        loading->settle(failure);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
}

QCoro::Task<> LLMService::runLoadTask(QString path, QString modelID) {
    try {
        // The file is held to what its download verified before the library
        // reads it; a refusal leaves the model's state failed.
        if (const std::optional<LLMModel> entry = m_services.models.findModel(modelID))
            co_await m_services.models.checkModelFileForLoad(*entry);
        co_await m_lib->load(path, kDefaultContextSize);
    } catch (const LLMModelError& error) {
        // Known failures are turned into loadFailed with their own description, while an
        // LLMServiceError passes through unchanged.
        throw LLMServiceError::loadFailed(error.userText());
    } catch (const LibLlamaError& error) {
        throw LLMServiceError::loadFailed(error.description());
    } catch (const LLMServiceError&) {
        throw;
    } catch (...) {
        throw LLMServiceError::loadFailed(generationErrorDescription(std::current_exception()));
    }
    // The id is set before isLoadedChanged is emitted, so a listener that calls back in finds the
    // two in agreement.
    m_currentLoadedModelID = modelID;
    setIsLoaded(true);
    markUsed();
}

QCoro::Task<QString> LLMService::complete(QString prompt, int maxTokens, double timeoutSeconds) {
    Completion completion = co_await completeReportingLimit(std::move(prompt), maxTokens, timeoutSeconds);
    co_return std::move(completion.text);
}

QCoro::Task<LLMService::Completion> LLMService::completeReportingLimit(QString prompt, int maxTokens,
                                                                       double timeoutSeconds) {
    co_await ensureModelLoaded();
    // The selection is read again after the wait, so the template follows the id selected now. The
    // reference stays valid across the suspension below.
    const LLMChatTemplate& chatTemplate = chatTemplateForModelID(m_services.models.selectedModelID());
    const ChatPrompt full = chatTemplate.buildPromptParts(std::nullopt, {}, prompt);
    const QString fullText = full.text();
    const qsizetype characters = userPerceivedCharacterCount(fullText);
    logLine(u"LLM-template",
            u"complete: "_s + chatTemplate.typeName() + u" ("_s + QString::number(characters) + u" chars)"_s);
    // The prompt carries the user's transcript: its length and hash, never its text.
    logLine(u"LLM-prompt", u"complete: chars="_s + QString::number(characters) + u" hash="_s + shortHash(fullText));
    // While this is set, unloadWhenIdleFor() leaves the model alone, however long the answer
    // takes.
    setIsGenerating(true);
    LibLlama::Generated raw;
    try {
        raw = co_await raceGeneration(full, maxTokens, timeoutSeconds);
    } catch (...) {
        // Cleared on failure as well; a flag left set would block every later idle unload.
        setIsGenerating(false);
        markUsed();
        throw;
    }
    setIsGenerating(false);
    markUsed();
    co_return Completion{chatTemplate.cleanOutput(raw.text), raw.stoppedAtTokenLimit};
}

namespace {

// The generation's side of the race: settles the race with its answer or its
// failure (unless the deadline came first), then says that it has returned.
QCoro::Task<> settleRaceWithGeneration(QCoro::Task<LibLlama::Generated> generation,
                                       std::shared_ptr<OneShotResult<std::optional<LibLlama::Generated>>> first,
                                       std::shared_ptr<OneShotResult<void>> returned) {
    // Nobody awaits this detached coroutine, so each failure has to be caught here and passed on
    // through the race.
    try {
        LibLlama::Generated generated = co_await std::move(generation);
        first->resolve(std::optional<LibLlama::Generated>(std::move(generated)));
    } catch (const LibLlamaError& error) {
        first->fail(std::make_exception_ptr(LLMServiceError::generationFailed(error.description())));
    } catch (...) {
        first->fail(std::make_exception_ptr(
            LLMServiceError::generationFailed(generationErrorDescription(std::current_exception()))));
    }
    // Reached after success and failure alike; raceGeneration() cannot end without it.
    returned->resolve();
}

} // namespace

// Waits for the answer or the deadline, whichever comes first, and then for the generation itself.
// With a 30 second limit and a generation that takes 45, the outcome is settled as none at 30, but
// generationTimeout is thrown only at 45.
QCoro::Task<LibLlama::Generated> LLMService::raceGeneration(ChatPrompt prompt, int maxTokens,
                                                            double timeoutSeconds) {
    // None: the deadline came first.
    auto first = std::make_shared<OneShotResult<std::optional<LibLlama::Generated>>>();
    auto returned = std::make_shared<OneShotResult<void>>();
    QObject anchor;
    // Detached: its frame ends by itself when the generation returns.
    settleRaceWithGeneration(m_lib->generateReportingLimit(std::move(prompt), maxTokens), first, returned);
    std::unique_ptr<TimerSource::Timer> deadline = m_services.timers.singleShot(
        withtimeout_detail::delayFor(timeoutSeconds), &anchor, [first] { first->resolve(std::nullopt); });
    std::optional<LibLlama::Generated> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await first->wait(anchor);
    } catch (...) {
        // Held until the generation has returned, so that failing takes the same path as
        // succeeding.
        failure = std::current_exception();
    }
    deadline.reset();
    // The actor does not stop a one-shot generation, so the race ends only
    // once it has returned; an answer that came too late is dropped.
    co_await returned->wait(anchor);
    if (failure)
        std::rethrow_exception(failure);
    if (!outcome)
        throw LLMServiceError::generationTimeout();
    co_return std::move(*outcome);
}

// Returns the consumer's end without waiting for the answer; a failed load also arrives through
// the stream, not as an exception from this call.
std::unique_ptr<LLMChatStream> LLMService::streamChat(std::optional<QString> systemPrompt, QList<ChatTurn> history,
                                                      QString userMessage, int maxTokens,
                                                      std::optional<QString> sessionID) {
    auto task = std::make_shared<TaskHandle>();
    QPointer<LLMService> self(this);
    // Runs at whichever end of the channel comes first, a normal finish included. It captures the
    // task and a guarded pointer but not the channel, which would otherwise own itself through its
    // own action.
    auto channel = std::make_shared<LLMChatChannel>([task, self] {
        task->cancel();
        if (self)
            self->raiseStopFlag();
    });
    // A previous chat's handle is replaced, not cancelled.
    m_currentGenerationTask = task;
    // Detached: it catches everything and ends the channel itself.
    runChat(channel, task, std::move(systemPrompt), std::move(history), std::move(userMessage), maxTokens,
            std::move(sessionID));
    return std::make_unique<LLMChatStream>(channel);
}

QCoro::Task<> LLMService::runChat(std::shared_ptr<LLMChatChannel> channel, std::shared_ptr<TaskHandle> task,
                                  std::optional<QString> systemPrompt, QList<ChatTurn> history, QString userMessage,
                                  int maxTokens, std::optional<QString> sessionID) {
    try {
        co_await ensureModelLoaded();
    } catch (...) {
        // A load failure reaches the consumer as it is, whereas failures further down are wrapped
        // in generationFailed. The generating flag is not set yet, so there is nothing to undo.
        channel->fail(std::current_exception());
        co_return;
    }
    setIsGenerating(true);
    try {
        const LLMChatTemplate& chatTemplate = chatTemplateForModelID(m_services.models.selectedModelID());
        QList<LLMChatTemplate::Turn> turns;
        turns.reserve(history.size());
        for (const ChatTurn& turn : history)
            turns.append({turn.role == ChatTurn::Role::user ? u"user"_s : u"assistant"_s, turn.content});
        ChatPrompt prompt = chatTemplate.buildPromptParts(systemPrompt, turns, userMessage);
        QStringList stops = chatTemplate.stopSequences();
        // Added for every family, on top of the template's own stop strings.
        stops << u"<bos>"_s << u"<eos>"_s;

        const std::shared_ptr<TextPieceStream> pieces =
            co_await m_lib->generateStream(std::move(prompt), maxTokens, std::move(sessionID));
        QString pending;
        bool cancelled = false;
        while (std::optional<QString> piece = co_await pieces->next()) {
            // Cancellation is noticed when the next piece arrives; that piece and the held-back
            // text are dropped.
            if (task->isCancelled()) {
                raiseStopFlag();
                channel->fail(std::make_exception_ptr(LLMServiceError::cancelled()));
                cancelled = true;
                break;
            }
            pending += *piece;
            // The search covers all pending text because a stop string may be split between
            // pieces: "Hi<end_of" followed by "_turn>x" matches at 2, and only "Hi" goes out.
            if (const std::optional<qsizetype> stop = earliestStopIn(pending, stops)) {
                if (*stop > 0)
                    channel->yield(pending.left(*stop));
                raiseStopFlag();
                // Emptied so that the flush after the loop does not deliver the stop string and
                // what follows it.
                pending.clear();
                break;
            }
            // Cuts fall on grapheme boundaries, so an emoji or a combined letter is not split
            // between two yields. The list has one entry more than there are characters, as it
            // includes both ends.
            const QList<qsizetype> boundaries = graphemeClusterBoundaries(pending);
            const qsizetype characters = boundaries.size() - 1;
            if (characters > kStreamHoldBackCharacters) {
                // With a hold-back of 4, "abcdef" has 6 characters and is cut at boundary 2: "ab"
                // goes out and "cdef" waits, in case a stop string is starting there.
                const qsizetype cut = boundaries[characters - kStreamHoldBackCharacters];
                channel->yield(pending.left(cut));
                pending.remove(0, cut);
            }
        }
        if (!cancelled) {
            // The pieces have ended, so the held-back tail can no longer grow into a stop string
            // and is delivered before the finish.
            if (!pending.isEmpty()) {
                if (const std::optional<qsizetype> stop = earliestStopIn(pending, stops))
                    pending.truncate(*stop);
                if (!pending.isEmpty())
                    channel->yield(pending);
            }
            channel->finish();
        }
    } catch (...) {
        logLine(u"LLM", u"chat stream failed: "_s + errorLogValue(std::current_exception()));
        channel->fail(std::make_exception_ptr(
            LLMServiceError::generationFailed(generationErrorDescription(std::current_exception()))));
    }
    // Finished, cancelled and failed chats all come through here, and the idle time counts from
    // this moment.
    setIsGenerating(false);
    markUsed();
}

void LLMService::cancelGeneration() {
    // Taking the handle out means a repeated call finds no task to cancel and only raises the stop
    // flag again.
    if (const std::shared_ptr<TaskHandle> task = std::exchange(m_currentGenerationTask, nullptr))
        task->cancel();
    raiseStopFlag();
}

QCoro::Task<> LLMService::unload() {
    if (const std::shared_ptr<TaskHandle> task = std::exchange(m_currentGenerationTask, nullptr))
        task->cancel();
    raiseStopFlag();
    auto unloading = std::make_shared<LoadingTask>();
    // Set before the suspension, so that ensureModelLoaded() waits for the unload instead of using
    // a model that is going away.
    m_unloadingTask = unloading;
    co_await m_lib->unload();
    m_currentLoadedModelID.reset();
    setIsLoaded(false);
    setIsGenerating(false);
    // Another unload may have put its own task here during the wait; only this call's task is
    // removed.
    if (m_unloadingTask == unloading)
        m_unloadingTask.reset();
    // Settled last, when the flags already say that nothing is loaded, so a resumed waiter goes on
    // to load the selected model.
    unloading->settle(nullptr);
}

void LLMService::preloadSelectedModel() {
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](QPointer<LLMService> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            co_await self->ensureModelLoaded();
        } catch (...) {
            // The preload's outcome is ignored: the next use meets it again.
        }
    }(QPointer<LLMService>(this));
}

void LLMService::unloadWhenIdleFor(double seconds) {
    // The limit itself still counts as in use: last used at 100 with a limit of 300, the model
    // stays at 400 and is unloaded at 401.
    if (!m_isLoaded || m_isGenerating || m_services.clock.monotonicSeconds() - m_lastUsedAt <= seconds)
        return;
    [](QPointer<LLMService> self) -> QCoro::Task<> {
        if (self)
            co_await self->unload();
    }(QPointer<LLMService>(this));
}

void LLMService::selectionChanged() {
    const std::optional<QString>& selected = m_services.models.selectedModelID();
    // Selecting the loaded model again keeps it, while clearing the selection goes on to unload
    // it.
    if (selected && selected == m_currentLoadedModelID)
        return;
    if (!m_isLoaded)
        return;
    [](QPointer<LLMService> self) -> QCoro::Task<> {
        if (self)
            co_await self->unload();
    }(QPointer<LLMService>(this));
}

void LLMService::setIsLoaded(bool value) {
    // The member is updated before the signal, so a slot reads the new value, and setting the same
    // value again emits nothing.
    if (std::exchange(m_isLoaded, value) != value)
        Q_EMIT isLoadedChanged();
}

void LLMService::setIsLoading(bool value) {
    if (std::exchange(m_isLoading, value) != value)
        Q_EMIT isLoadingChanged();
}

void LLMService::setIsGenerating(bool value) {
    if (std::exchange(m_isGenerating, value) != value)
        Q_EMIT isGeneratingChanged();
}

void LLMService::markUsed() {
    m_lastUsedAt = m_services.clock.monotonicSeconds();
}

void LLMService::raiseStopFlag() {
    m_lib->stopFlag().setValue(true);
}
