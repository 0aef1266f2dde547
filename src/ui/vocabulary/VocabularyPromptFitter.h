#pragma once

#include "recognition/virevid/VirevidVocabularyPromptFit.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class VirevidVocabularyPromptProbe;

// How the vocabulary page measures its words against the Virevid prompt:
// the answer comes later, through the callback, on the GUI thread. None when
// no Virevid engine is loaded or the list is empty. GUI thread.
class VocabularyPromptFitter : public QObject {
    Q_OBJECT
public:
    using FitResponse = std::function<void(std::optional<VirevidVocabularyPromptFit>)>;
    using QObject::QObject;
    // Raised whenever another engine stands behind the measurements.
    virtual int contextGeneration() const = 0;
    virtual void fit(const QStringList& terms, FitResponse onFit) = 0;

Q_SIGNALS:
    void contextGenerationChanged();
};

// Over the application's prompt probe.
class ProbeVocabularyPromptFitter final : public VocabularyPromptFitter {
    Q_OBJECT
public:
    explicit ProbeVocabularyPromptFitter(VirevidVocabularyPromptProbe& probe, QObject* parent = nullptr);
    int contextGeneration() const override;
    void fit(const QStringList& terms, FitResponse onFit) override;

private:
    VirevidVocabularyPromptProbe& m_probe;
};
