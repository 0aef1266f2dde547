#pragma once

#include "llm/LLMServiceError.h"
#include "state/textservices/LanguageModelCompletion.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Answers each completion at once with the scripted answer or error, after
// running what the test does while the model works.
class ScriptedLanguageModel final : public LanguageModelCompletion {
public:
    struct Call {
        QString prompt;
        int maxTokens = 0;
        double timeoutSeconds = 0;
    };

    bool selected = true;
    QString answer = QStringLiteral("Quarterly planning");
    bool hitTokenLimit = false;
    std::optional<LLMServiceError> failure;
    std::function<void()> whileWorking;
    std::vector<Call> calls;

    bool hasSelection() const override { return selected; }
    bool isGenerating() const override { return false; }
    QCoro::Task<Answer> complete(QString prompt, int maxTokens, double timeoutSeconds) override {
        calls.push_back({prompt, maxTokens, timeoutSeconds});
        if (whileWorking)
            whileWorking();
        if (failure)
            throw *failure;
        // A copy: QCoro 0.8 moves from what `co_return` names, a member too.
        co_return Answer{QString(answer), hitTokenLimit};
    }
};
