#pragma once

#include "ui/speechmodels/ModelLanguagesPopoverViewModel.h"

// The languages of a downloadable model with its figure for each, green
// where it is the lowest among the models this computer can use.
class ModelLanguageBenchmarkPopoverViewModel final : public ModelLanguagesPopoverViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the section for one model")
public:
    // `languages` in the order shown.
    ModelLanguageBenchmarkPopoverViewModel(const VirevidState& state, const SettingsStore& settings, QString title,
                                           std::vector<TranscriptionLanguage> languages,
                                           ASRLanguageBenchmarkModel model, QObject* parent = nullptr);

    // Those whose native name, English name or code holds the search.
    std::vector<TranscriptionLanguage> filteredLanguages() const override;
    bool isCandidate(ASRLanguageBenchmarkModel model, TranscriptionLanguage language) const override;

private:
    const VirevidState& m_state;
    const SystemGates m_gates;
    const std::vector<TranscriptionLanguage> m_languages;
};
