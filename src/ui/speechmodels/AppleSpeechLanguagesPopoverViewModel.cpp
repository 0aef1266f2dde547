/*
 * Turns the card's language-to-locale map into a sorted list once, at construction, and answers
 * each search by filtering that list. The map is a const copy, so later changes to the state's
 * mappings do not reach an open popover. The map also decides, with the system gates, which
 * languages may be benchmark candidates.
 */
#include "ui/speechmodels/AppleSpeechLanguagesPopoverViewModel.h"

#include "ui/speechmodels/ModelLanguagesTexts.h"

#include <algorithm>

using namespace ModelLanguagesTexts;

AppleSpeechLanguagesPopoverViewModel::AppleSpeechLanguagesPopoverViewModel(
    const VirevidState& state, const SettingsStore& settings, QHash<TranscriptionLanguage, QString> mappings,
    QObject* parent)
    : ModelLanguagesPopoverViewModel(parent), m_gates(systemGates(state, settings)), m_mappings(std::move(mappings)) {
    // Automatic is not a language to list, so it stays out of m_sorted even when it has a mapping.
    for (auto it = m_mappings.cbegin(); it != m_mappings.cend(); ++it) {
        if (it.key() != TranscriptionLanguage::automatic)
            m_sorted.push_back(it.key());
    }
    std::sort(m_sorted.begin(), m_sorted.end(), transcriptionLanguageModelCardOrder);
    present({.title = kSystemSpeechLanguagesTitle.text(),
             .searchPlaceholder = kSearchPlaceholder.text(),
             .disclosure = kSystemSpeechDisclosure.text(),
             .model = ASRLanguageBenchmarkModel::appleSpeech,
             .notes = ModelLanguageRowNotes::plain});
}

QString AppleSpeechLanguagesPopoverViewModel::deviceNote() const { return kSystemSpeechDeviceNote.text(); }

// Walks m_sorted in order, so the matches need no sorting of their own.
std::vector<TranscriptionLanguage> AppleSpeechLanguagesPopoverViewModel::filteredLanguages() const {
    std::vector<TranscriptionLanguage> shown;
    for (const TranscriptionLanguage language : m_sorted) {
        if (modelLanguageSearchMatches(searchText(),
                                       {transcriptionLanguageNativeName(language),
                                        transcriptionLanguageEnglishName(language), m_mappings.value(language)}))
            shown.push_back(language);
    }
    return shown;
}

bool AppleSpeechLanguagesPopoverViewModel::isCandidate(ASRLanguageBenchmarkModel model,
                                                       TranscriptionLanguage language) const {
    // A language without a mapping is passed to the gates as unsupported.
    return m_gates.admit(model, m_mappings.contains(language));
}
