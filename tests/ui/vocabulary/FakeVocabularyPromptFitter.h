/*
 * Holds back prompt measurements so that a test decides when, in which order and with what result
 * each one ends. A request is only stored with its callback, and answer runs the callback by its
 * index in asking order.
 */
#pragma once

#include "ui/vocabulary/VocabularyPromptFitter.h"

#include <QList>

#include <stdexcept>

// Keeps every measurement asked for; a test answers them in any order.
class FakeVocabularyPromptFitter final : public VocabularyPromptFitter {
public:
    struct Asked {
        QStringList terms;
        FitResponse respond;
    };

    int contextGeneration() const override { return generation; }
    void fit(const QStringList& terms, FitResponse onFit) override { asked.append({terms, std::move(onFit)}); }

    // Another engine behind the probe.
    void replaceEngine() {
        // Raised before the signal, so a slot that reads the generation sees the new one.
        ++generation;
        Q_EMIT contextGenerationChanged();
    }
    void answer(qsizetype index, std::optional<VirevidVocabularyPromptFit> fit) {
        if (index >= asked.size())
            throw std::logic_error("no such measurement");
        asked[index].respond(std::move(fit));
    }

    int generation = 0;
    QList<Asked> asked;
};

inline VirevidVocabularyPromptFit promptFit(int kept, int total) {
    return {QStringLiteral("prompt"), kept, total, kept * 3, 224};
}
