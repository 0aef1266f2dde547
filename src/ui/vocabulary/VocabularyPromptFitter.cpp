/*
 * Connects the page's callback interface to the coroutine of the prompt probe. fit() starts
 * measure() and returns without keeping the task; the result reaches the caller through the
 * callback alone.
 */
#include "ui/vocabulary/VocabularyPromptFitter.h"

#include "recognition/virevid/VirevidVocabularyPromptProbe.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace {

// Started and left to run: the answer goes to the callback, which checks
// whether its page is still there.
QCoro::Task<> measure(QPointer<VirevidVocabularyPromptProbe> probe, QStringList terms,
                      VocabularyPromptFitter::FitResponse onFit) {
    std::optional<VirevidVocabularyPromptFit> result;
    // A probe already gone still leads to a callback, with an empty result, so the caller is not
    // left without an answer.
    if (probe) {
        QCoro::Task<std::optional<VirevidVocabularyPromptFit>> fitting = probe->fit(std::move(terms));
        result = co_await std::move(fitting);
    }
    if (onFit)
        onFit(std::move(result));
}

} // namespace

ProbeVocabularyPromptFitter::ProbeVocabularyPromptFitter(VirevidVocabularyPromptProbe& probe, QObject* parent)
    : VocabularyPromptFitter(parent), m_probe(probe) {
    connect(&m_probe, &VirevidVocabularyPromptProbe::contextGenerationChanged, this,
            &VocabularyPromptFitter::contextGenerationChanged);
}

int ProbeVocabularyPromptFitter::contextGeneration() const {
    return m_probe.contextGeneration();
}

void ProbeVocabularyPromptFitter::fit(const QStringList& terms, FitResponse onFit) {
    // measure() takes its parameters by value, so the coroutine keeps its own terms and callback
    // after this call has returned.
    measure(&m_probe, terms, std::move(onFit));
}
