/*
 * Holds the search, the texts and the row model behind a languages popover, and works out which
 * models this system can run. A subclass calls present once its own members are ready; from then
 * on each rebuild asks filteredLanguages for the languages and isCandidate for the competitors,
 * and hands the result to one lasting row model. The search text, model and notes are the state a
 * rebuild reads, so they are set before it starts.
 */
#include "ui/speechmodels/ModelLanguagesPopoverViewModel.h"

#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "ui/speechmodels/ModelLanguagesTexts.h"

using namespace ModelLanguagesTexts;

// The row model is both a member and a child of this object. As a member it is destroyed first and
// leaves the child list, so the QObject base does not delete it again.
ModelLanguagesPopoverViewModel::ModelLanguagesPopoverViewModel(QObject* parent) : QObject(parent), m_rows(this) {}

void ModelLanguagesPopoverViewModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Runs after the new text is stored, because the filter reads it back, and before the signal,
    // so a listener finds rows that already fit the search.
    rebuildRows();
    Q_EMIT searchTextChanged();
}

QString ModelLanguagesPopoverViewModel::languageColumn() const { return kLanguageColumn.text(); }
QString ModelLanguagesPopoverViewModel::figureColumn() const { return kFigureColumn.text(); }
QString ModelLanguagesPopoverViewModel::legendGuidance() const { return kLegendGuidance.text(); }
QString ModelLanguagesPopoverViewModel::legendWinner() const { return kLegendWinner.text(); }
QString ModelLanguagesPopoverViewModel::provenance() const { return asrLanguageBenchmarkCaption(); }

// Title, placeholder and disclosure are CONSTANT properties and no signal is sent for them, so
// they must be in place before QML first reads them.
void ModelLanguagesPopoverViewModel::present(Presentation presentation) {
    m_title = std::move(presentation.title);
    m_searchPlaceholder = std::move(presentation.searchPlaceholder);
    m_disclosure = std::move(presentation.disclosure);
    m_model = presentation.model;
    m_notes = presentation.notes;
    rebuildRows();
}

void ModelLanguagesPopoverViewModel::rebuildRows() {
    std::vector<ModelLanguageRow> rows;
    // Captures this, which is fine for a callback used only within this call.
    const auto candidate = [this](ASRLanguageBenchmarkModel model, TranscriptionLanguage language) {
        return isCandidate(model, language);
    };
    for (const TranscriptionLanguage language : filteredLanguages())
        rows.push_back(modelLanguageRow(language, m_model, candidate, m_notes));
    m_rows.setRows(std::move(rows));
}

ModelLanguagesPopoverViewModel::SystemGates ModelLanguagesPopoverViewModel::systemGates(const VirevidState& state,
                                                                                        const SettingsStore& settings) {
    // The hub hands its services out through a non-const reference only;
    // the gates are read, nothing is changed.
    const OsFeatures& os = const_cast<VirevidState&>(state).services().osFeatures;
    // Copies plain answers, so later changes do not reach a SystemGates already made. System
    // speech needs both the setting and the analyzer; with the setting off the analyzer is not
    // asked about.
    return {.qwen3 = os.qwen3ASRSystemSupported(),
            .systemSpeech = isAppleSpeechTranscriberPreviewEnabled(settings) && os.systemSpeechAnalyzerAvailable()};
}

bool ModelLanguagesPopoverViewModel::SystemGates::admit(ASRLanguageBenchmarkModel model,
                                                        bool systemSpeechHasLanguage) const {
    // There is no default case, so a compiler that checks enum switches can point out a new model
    // left without a decision. The language flag matters to appleSpeech alone: with systemSpeech
    // true and the flag false it is still refused.
    switch (model) {
    case ASRLanguageBenchmarkModel::parakeet:
    case ASRLanguageBenchmarkModel::senseVoice:
    case ASRLanguageBenchmarkModel::virevidTurbo:
    case ASRLanguageBenchmarkModel::virevidSmall: return true;
    case ASRLanguageBenchmarkModel::qwen3ASR17B: return qwen3;
    case ASRLanguageBenchmarkModel::appleSpeech: return systemSpeech && systemSpeechHasLanguage;
    }
    // Reached only by a value outside the cases above, which is then kept out of the comparison.
    return false;
}
