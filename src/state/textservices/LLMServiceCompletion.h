#pragma once

#include "state/textservices/LanguageModelCompletion.h"

class LLMModelManager;
class LLMService;

// The state's completions over the language model service and the model
// selection of its manager. Both must outlive it. GUI thread.
class LLMServiceCompletion final : public LanguageModelCompletion {
public:
    LLMServiceCompletion(LLMService& service, const LLMModelManager& models);

    bool hasSelection() const override;
    bool isGenerating() const override;
    QCoro::Task<Answer> complete(QString prompt, int maxTokens, double timeoutSeconds) override;

private:
    LLMService& m_service;
    const LLMModelManager& m_models;
};
