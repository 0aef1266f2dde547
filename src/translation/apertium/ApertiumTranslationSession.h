#pragma once

#include "translation/TranslationFramework.h"

#include <memory>
#include <optional>

class ApertiumInstallation;

// A session over Apertium: one apertium child per batch, `apertium -u -f
// html <mode>` (-u, or unknown words come back starred), the batch on its
// standard input as one paragraph per request. Batches may run side by side,
// each in its own child: one child is a pipeline that keeps two or three
// cores busy, and its start-up (a shell script and a dozen programs loading
// the pair's files) is what a note of several batches would otherwise pay
// once per batch in a row. Without a source language the first batch's
// texts decide it, and it is kept. cancel() and destruction kill every
// running child's process group; the batches they served throw
// CancelledError. GUI thread.
class ApertiumTranslationSession final : public TranslationSession {
public:
    ApertiumTranslationSession(std::shared_ptr<ApertiumInstallation> installation, std::optional<QString> sourceCode,
                               QString targetCode, qsizetype concurrentBatches);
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
    qsizetype concurrentBatches() const override;
    void cancel() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Beyond this many pipelines side by side they only contend for the cores
// and hold more memory (about thirty processes each); an hour of speech is
// four batches.
inline constexpr qsizetype kMostConcurrentBatches = 4;

// The batches a session runs side by side on a machine of `cores` cores:
// one per core, at most kMostConcurrentBatches.
qsizetype apertiumConcurrentBatches(int cores);
