#pragma once

#include "translation/TranslationFramework.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A translation service whose answers the test scripts. Every call first runs
// what the test does while the service works (an edit, a newer start, time
// passing), then answers: the translation task's run sees those changes when
// the call returns, as it would after a real suspension.
struct ScriptedTranslationSession {
    // The answer to a batch; by default every request comes back as
    // "es:" and its text, with its identifier.
    std::function<QList<TranslationResponse>(const QList<TranslationRequest>&)> answer;
    std::optional<TranslationErrorCode> prepareError;
    std::optional<TranslationErrorCode> batchError;
    std::function<void()> whilePreparing;
    // Given the number of the batch (from 0).
    std::function<void(int)> whileTranslating;

    std::optional<QString> source;
    QString target;
    int prepares = 0;
    int cancels = 0;
    QList<QList<TranslationRequest>> batches;

    static QList<TranslationResponse> echoed(const QList<TranslationRequest>& requests) {
        QList<TranslationResponse> responses;
        for (const TranslationRequest& request : requests)
            responses.append({request.clientIdentifier, request.sourceText, QStringLiteral("es:") + request.sourceText});
        return responses;
    }
};

class ScriptedTranslationFramework final : public TranslationFramework {
public:
    LanguageAvailabilityStatus availability = LanguageAvailabilityStatus::installed;
    std::optional<TranslationErrorCode> availabilityError;
    std::function<void()> whileChecking;
    // Each session the task makes starts as a copy of this one.
    ScriptedTranslationSession sessionScript;

    QList<QStringList> statusAsks;
    QList<std::shared_ptr<ScriptedTranslationSession>> sessions;

    QCoro::Task<LanguageAvailabilityStatus> status(QString text, QString targetCode) override {
        statusAsks.append({text, targetCode});
        if (whileChecking)
            whileChecking();
        if (availabilityError)
            throw TranslationError(*availabilityError, QStringLiteral("scripted"));
        co_return LanguageAvailabilityStatus(availability);
    }
    QCoro::Task<LanguageAvailabilityStatus> pairStatus(QString, QString) override {
        co_return LanguageAvailabilityStatus(availability);
    }
    // The answer of every targetAvailability call, and the texts asked about.
    std::optional<QHash<QString, TranslationTargetAvailability>> targets;
    QStringList targetAsks;
    std::optional<QHash<QString, TranslationTargetAvailability>> targetAvailability(const QString& text,
                                                                                    const QStringList&) override {
        targetAsks.append(text);
        return targets;
    }
    std::unique_ptr<TranslationSession> makeSession(std::optional<QString> sourceCode, QString targetCode) override {
        auto script = std::make_shared<ScriptedTranslationSession>(sessionScript);
        script->source = std::move(sourceCode);
        script->target = std::move(targetCode);
        sessions.append(script);
        return std::make_unique<Session>(script);
    }

private:
    class Session final : public TranslationSession {
    public:
        explicit Session(std::shared_ptr<ScriptedTranslationSession> script) : m_script(std::move(script)) {}
        QCoro::Task<> prepareTranslation() override {
            ++m_script->prepares;
            if (m_script->whilePreparing)
                m_script->whilePreparing();
            if (m_script->prepareError)
                throw TranslationError(*m_script->prepareError, QStringLiteral("scripted"));
            co_return;
        }
        QCoro::Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override {
            const int batch = static_cast<int>(m_script->batches.size());
            m_script->batches.append(requests);
            if (m_script->whileTranslating)
                m_script->whileTranslating(batch);
            if (m_script->batchError)
                throw TranslationError(*m_script->batchError, QStringLiteral("scripted"));
            co_return m_script->answer ? m_script->answer(requests) : ScriptedTranslationSession::echoed(requests);
        }
        void cancel() override { ++m_script->cancels; }

    private:
        std::shared_ptr<ScriptedTranslationSession> m_script;
    };
};
