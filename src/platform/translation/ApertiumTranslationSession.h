#pragma once

#include "platform/translation/TranslationFramework.h"

#include <memory>
#include <optional>

class ApertiumInstallation;

// A session over Apertium: one apertium child per batch, `apertium -u -f
// html <mode>` (-u, or unknown words come back starred), the batch on its
// standard input as one paragraph per request. Without a source language
// the first batch's texts decide it, and it is kept. A newer batch, cancel()
// and destruction kill the running child's whole process group; the batch
// it served then throws CancelledError. GUI thread.
class ApertiumTranslationSession final : public TranslationSession {
public:
    ApertiumTranslationSession(std::shared_ptr<ApertiumInstallation> installation, std::optional<QString> sourceCode,
                               QString targetCode);
    ~ApertiumTranslationSession() override;

    // Lists the installed modes again. Without a source language it cannot
    // name the pair yet: it fails only when no installed pair reaches the
    // target, and the first batch judges the rest.
    QCoro::Task<> prepareTranslation() override;
    // The responses in request order, each with its request's identifier
    // and text. A child that fails, dies, writes something other than the
    // batch's paragraphs or leaves one out fails the whole batch
    // (internalError).
    QCoro::Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override;
    void cancel() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
