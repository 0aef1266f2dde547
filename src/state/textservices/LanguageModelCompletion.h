#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// What the state asks of the local language model: whether one is chosen,
// whether it is busy, and one-shot completions. The application gives the
// service's; tests give a scripted one. GUI thread.
class LanguageModelCompletion {
public:
    struct Answer {
        QString text;
        // The generation stopped only at the token limit: the text may be cut.
        bool hitTokenLimit = false;
    };

    virtual ~LanguageModelCompletion() = default;
    // Whether a language model is selected.
    virtual bool hasSelection() const = 0;
    virtual bool isGenerating() const = 0;
    // The answer to a prompt of at most `maxTokens` tokens; throws an Error
    // subclass when the model cannot answer or the time-out passes first.
    virtual QCoro::Task<Answer> complete(QString prompt, int maxTokens, double timeoutSeconds) = 0;
};
