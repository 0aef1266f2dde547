#pragma once

#include "ui/speechmodels/ModelLanguagesPopoverViewModel.h"

#include <QHash>

// The languages system speech has on this computer, each with the locale it
// uses (searched, not shown) and the system speech figure.
class AppleSpeechLanguagesPopoverViewModel final : public ModelLanguagesPopoverViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the system speech card")
    Q_PROPERTY(QString deviceNote READ deviceNote CONSTANT)
public:
    // `mappings` as the card read them when the popover opened.
    AppleSpeechLanguagesPopoverViewModel(const VirevidState& state, const SettingsStore& settings,
                                         QHash<TranscriptionLanguage, QString> mappings, QObject* parent = nullptr);

    QString deviceNote() const;
    // The mapped languages in display order, those whose native name,
    // English name or locale holds the search.
    std::vector<TranscriptionLanguage> filteredLanguages() const override;
    bool isCandidate(ASRLanguageBenchmarkModel model, TranscriptionLanguage language) const override;

private:
    const SystemGates m_gates;
    const QHash<TranscriptionLanguage, QString> m_mappings;
    std::vector<TranscriptionLanguage> m_sorted;
};
