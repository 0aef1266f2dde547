/*
 * Joins the vocabulary terms into one prompt and asks the engine object currently pointed at how
 * much of it fits. Replacing that object sends no signal; only a changed generation does, so the
 * writer has to set the object first and the generation second, or views would ask the old one.
 */
#include "recognition/virevid/VirevidVocabularyPromptProbe.h"

#include "core/Log.h"
#include "recognition/virevid/VirevidVocabularyPromptFitter.h"

using namespace Qt::Literals::StringLiterals;

VirevidVocabularyPromptProbe::VirevidVocabularyPromptProbe(QObject* parent) : QObject(parent) {}

VirevidVocabularyPromptProbe& VirevidVocabularyPromptProbe::shared() {
    // Never destroyed: views may hold it until the very end of the process.
    static auto* const instance = new VirevidVocabularyPromptProbe();
    return *instance;
}

void VirevidVocabularyPromptProbe::setContextGeneration(int generation) {
    if (generation == m_contextGeneration)
        return;
    // Stored before the signal, so a slot that reads the property sees the new value.
    m_contextGeneration = generation;
    Q_EMIT contextGenerationChanged();
}

void VirevidVocabularyPromptProbe::setContext(std::weak_ptr<VirevidVocabularyPromptFitter> context) {
    m_context = std::move(context);
}

QCoro::Task<std::optional<VirevidVocabularyPromptFit>> VirevidVocabularyPromptProbe::fit(QStringList terms) {
    // Held only for this fit, so the engine object cannot go away under it.
    const std::shared_ptr<VirevidVocabularyPromptFitter> context = m_context.lock();
    if (!context || terms.isEmpty())
        co_return std::nullopt;
    // The terms "a" and "b" become "a, b"; a term that itself contains ", " counts as two in the
    // fit.
    const QString prompt = terms.join(u", "_s);
    try {
        QCoro::Task<VirevidVocabularyPromptFit> fitting = context->promptFit(prompt);
        const VirevidVocabularyPromptFit fitted = co_await std::move(fitting);
        co_return fitted;
    } catch (const std::exception& error) {
        logLine(u"Vocabulary", u"Virevid prompt probe failed: "_s + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}
