/*
 * Feeds the shared popover with one model's languages and decides which models compete with it for
 * the green figure. The constructor hands texts and model to present, which builds the first rows
 * through the two overrides; later rebuilds follow a new search text or a change in the system
 * speech languages. The gates are read once, at construction, while the system speech languages
 * are asked about afresh on each rebuild.
 */
#include "ui/speechmodels/ModelLanguageBenchmarkPopoverViewModel.h"

#include "state/VirevidState.h"
#include "state/models/ModelsState.h"
#include "ui/speechmodels/ModelLanguagesTexts.h"

using namespace ModelLanguagesTexts;

ModelLanguageBenchmarkPopoverViewModel::ModelLanguageBenchmarkPopoverViewModel(
    const VirevidState& state, const SettingsStore& settings, QString title,
    std::vector<TranscriptionLanguage> languages, ASRLanguageBenchmarkModel model, QObject* parent)
    : ModelLanguagesPopoverViewModel(parent), m_state(state), m_gates(systemGates(state, settings)),
      m_languages(std::move(languages)) {
    // This has to run in the derived constructor's body: present calls both overrides, which read
    // m_gates and m_languages, and during the base constructor the calls would reach the base
    // versions instead.
    present({.title = std::move(title),
             .searchPlaceholder = kBenchmarkSearchPlaceholder.text(),
             .disclosure = kBenchmarkDisclosure.text(),
             .model = model,
             .notes = ModelLanguageRowNotes::benchmark});
    // The system speech figures compete only in the languages it has now.
    connect(&state, &VirevidState::appleSpeechLanguageMappingsChanged, this,
            &ModelLanguageBenchmarkPopoverViewModel::rebuildRows);
}

std::vector<TranscriptionLanguage> ModelLanguageBenchmarkPopoverViewModel::filteredLanguages() const {
    std::vector<TranscriptionLanguage> shown;
    for (const TranscriptionLanguage language : m_languages) {
        if (modelLanguageSearchMatches(searchText(),
                                       {transcriptionLanguageNativeName(language),
                                        transcriptionLanguageEnglishName(language),
                                        transcriptionLanguageCode(language)}))
            shown.push_back(language);
    }
    return shown;
}

bool ModelLanguageBenchmarkPopoverViewModel::isCandidate(ASRLanguageBenchmarkModel model,
                                                         TranscriptionLanguage language) const {
    return m_gates.admit(model, m_state.models().appleSpeechSupportsLanguage(language));
}
