#pragma once

#include "recognition/virevid/VirevidVocabularyPromptFit.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class VirevidVocabularyPromptFitter;

// Lets the vocabulary settings page show how much of the vocabulary fits the
// loaded Virevid model. It holds the loaded engine object weakly, never
// keeping a model alive. The app-wide state is its only writer: it points
// the probe at another engine object and raises the generation, so that
// observing views ask again.
//
// GUI thread only.
class VirevidVocabularyPromptProbe final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int contextGeneration READ contextGeneration NOTIFY contextGenerationChanged)

public:
    explicit VirevidVocabularyPromptProbe(QObject* parent = nullptr);

    // The one instance, made on first use; never destroyed.
    static VirevidVocabularyPromptProbe& shared();

    int contextGeneration() const { return m_contextGeneration; }
    void setContextGeneration(int generation);
    std::weak_ptr<VirevidVocabularyPromptFitter> context() const { return m_context; }
    void setContext(std::weak_ptr<VirevidVocabularyPromptFitter> context);

    // The fit of the terms joined with ", " on the engine object; none when
    // no engine object is loaded (or the one pointed at is gone) or the list
    // is empty. Never fails.
    QCoro::Task<std::optional<VirevidVocabularyPromptFit>> fit(QStringList terms);

Q_SIGNALS:
    void contextGenerationChanged();

private:
    int m_contextGeneration = 0;
    std::weak_ptr<VirevidVocabularyPromptFitter> m_context;
};
