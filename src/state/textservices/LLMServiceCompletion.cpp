/*
 * Forwards each question to the service or the model manager and caches nothing, so an answer
 * reflects their state at the time of the call.
 */
#include "state/textservices/LLMServiceCompletion.h"

#include "llm/LLMService.h"
#include "llm/models/LLMModelManager.h"

LLMServiceCompletion::LLMServiceCompletion(LLMService& service, const LLMModelManager& models)
    : m_service(service), m_models(models) {}

bool LLMServiceCompletion::hasSelection() const {
    return m_models.selectedModelID().has_value();
}

bool LLMServiceCompletion::isGenerating() const {
    return m_service.isGenerating();
}

QCoro::Task<LanguageModelCompletion::Answer> LLMServiceCompletion::complete(QString prompt, int maxTokens,
                                                                           double timeoutSeconds) {
    // Nothing is caught here: a failure in the service reaches the awaiting caller, such as
    // polishText, which then falls back to its input.
    LLMService::Completion completion =
        co_await m_service.completeReportingLimit(std::move(prompt), maxTokens, timeoutSeconds);
    co_return Answer{std::move(completion.text), completion.hitTokenLimit};
}
