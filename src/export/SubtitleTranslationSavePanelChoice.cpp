/*
 * Builds the language pop-up of a subtitle save panel and keeps the proposed file name in step
 * with the choice. forNote works out the note's own language and the preferred target, and
 * makeEntries turns the two into an ordered list. makeAccessory flattens that list for the panel
 * and routes its callback to selectionChanged, which stores the index and compares the name field
 * with the last proposal. The stored index then decides what selectedLanguageCode reports, so the
 * panel's indexes must count separators just as the entry list does.
 */
#include "export/SubtitleTranslationSavePanelChoice.h"

#include "core/LocalizedText.h"
#include "export/SubtitleExporter.h"
#include "library/record/Message.h"
#include "translation/TranslationLanguages.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kTranslateToLabel{"SubtitleTranslation", "subtitle_translate_to",
                                          "Save panel label before the subtitle language pop-up", "Translate to:"};
constexpr LocalizedText kTranslateNone{"SubtitleTranslation", "subtitle_translate_none",
                                       "Save panel: export subtitles untranslated", "Don\u2019t Translate"};

} // namespace

// With preferred "de" and source "en" the list is the untranslated entry, a separator, "de", a
// separator, then the targets without "en". "de" comes up again in that last part if it is a
// listed target, so a code does not identify a single index.
SubtitleTranslationSavePanelChoice::Entries SubtitleTranslationSavePanelChoice::makeEntries(
    const std::optional<QString>& preferredCode, const std::optional<QString>& sourceCode) {
    Entries entries{Entry{std::nullopt, kTranslateNone.text()}, std::nullopt};
    const QList<TranslationTargetLanguage>& languages = translationTargetLanguages();
    if (preferredCode && !preferredCode->isEmpty() && (!sourceCode || *sourceCode != *preferredCode)) {
        // The list's names are the current locale's display names, the code
        // itself where the locale has none.
        QString title = *preferredCode;
        for (const TranslationTargetLanguage& language : languages) {
            if (language.code == *preferredCode) {
                title = language.name;
                break;
            }
        }
        entries.append(Entry{*preferredCode, title});
        entries.append(std::nullopt);
    }
    for (const TranslationTargetLanguage& language : languages) {
        if (sourceCode && language.code == *sourceCode)
            continue;
        entries.append(Entry{language.code, language.name});
    }
    return entries;
}

// The first proposal is built from m_baseName, because the parameter has been moved from by then.
// This relies on m_baseName being declared before m_lastSuggestedFileName in the class.
SubtitleTranslationSavePanelChoice::SubtitleTranslationSavePanelChoice(SubtitleFileFormat format, QString baseName,
                                                                       Entries entries)
    : m_format(format), m_baseName(std::move(baseName)), m_entries(std::move(entries)),
      m_lastSuggestedFileName(SubtitleExporter::translatedSubtitleFileName(m_baseName, m_format, std::nullopt)) {}

std::shared_ptr<SubtitleTranslationSavePanelChoice>
SubtitleTranslationSavePanelChoice::forNote(const Message& note, SubtitleFileFormat format, QString baseName,
                                            const QString& savedTarget, const QStringList& preferredLanguages) {
    const bool isMeeting = note.sourceType() == MessageSourceType::meeting;
    const std::optional<QString> detected = detectDominantLanguage(note.text(), isMeeting);
    // Normalised so that it can be compared with the codes of the target list; when no language is
    // detected, no target is left out.
    const std::optional<QString> sourceCode =
        detected ? normalizedTranslationLanguageCode(*detected) : std::optional<QString>();
    const std::optional<QString> preferredCode =
        preferredTranslationTargetCode(detected, savedTarget, preferredLanguages);
    return std::make_shared<SubtitleTranslationSavePanelChoice>(format, std::move(baseName),
                                                                makeEntries(preferredCode, sourceCode));
}

SavePanelAccessory SubtitleTranslationSavePanelChoice::makeAccessory() {
    SavePanelAccessory accessory;
    accessory.label = kTranslateToLabel.text();
    for (const std::optional<Entry>& entry : std::as_const(m_entries))
        accessory.items.append(entry ? std::optional<QString>(entry->title) : std::nullopt);
    accessory.selectedIndex = 0;
    m_selectedIndex = 0;
    accessory.onSelectionChanged = [this](int index, const QString& currentFileName) {
        return selectionChanged(index, currentFileName);
    };
    return accessory;
}

std::optional<QString> SubtitleTranslationSavePanelChoice::selectionChanged(int index, const QString& currentFileName) {
    m_selectedIndex = index;
    const QString suggestion =
        SubtitleExporter::translatedSubtitleFileName(m_baseName, m_format, selectedLanguageCode());
    // Must be compared before the proposal is overwritten below, or an untouched field would be
    // measured against the new name and look edited.
    const bool untouched = currentFileName == m_lastSuggestedFileName;
    // Remembered in every case, so that a name the user types back to the
    // proposal follows the language again.
    m_lastSuggestedFileName = suggestion;
    if (!untouched)
        return std::nullopt;
    return suggestion;
}

std::optional<QString> SubtitleTranslationSavePanelChoice::selectedLanguageCode() const {
    // The index is stored unchecked by both selectionChanged and setSelectedIndex, so its range is
    // tested here, before at() requires a valid one.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_entries.size())
        return std::nullopt;
    const std::optional<Entry>& entry = m_entries.at(m_selectedIndex);
    if (!entry)
        return std::nullopt;
    return entry->code;
}
