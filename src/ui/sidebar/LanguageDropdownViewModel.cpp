/*
 * Drives the searchable language dropdown and the settings row around it. The stored pins, the
 * offered languages and the search text are turned into one flat row list, and row numbers coming
 * back from the view are turned into languages through that same list. Pins are read from the
 * settings whenever they are needed and written back before the rows are rebuilt, so no second
 * copy has to be kept in step. Rows are built on opening, on a search change while open and after
 * a pin change, so code that alters another input has to rebuild them itself.
 */
#include "ui/sidebar/LanguageDropdownViewModel.h"

#include "platform/settings/SettingsStore.h"
#include "text/TranscriptionLanguage.h"
#include "ui/sidebar/DropdownTexts.h"
#include "ui/sidebar/LanguagePins.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

bool languageListHolds(const std::vector<TranscriptionLanguage>& list, TranscriptionLanguage language) {
    return std::find(list.begin(), list.end(), language) != list.end();
}

} // namespace

// A missing language list falls back to all languages, while a list that is present but empty
// offers none. The settings and the timers are held by reference and must outlive this object.
LanguageDropdownViewModel::LanguageDropdownViewModel(SettingsStore& settings, TimerSource& timers,
                                                     TranscriptionLanguage selected,
                                                     const LanguagePickerOptions& options, QObject* parent)
    : QObject(parent), m_settings(settings), m_timers(timers), m_selected(selected),
      m_offered(options.availableLanguages.value_or(allTranscriptionLanguages())), m_backendKey(options.backendKey),
      m_autoDisplayName(options.autoDisplayName), m_isDisabled(options.isDisabled) {
    // Set directly because setSelectedLanguage would return early for the value already in
    // m_selected. The rows themselves stay unbuilt until the first opening or pin change.
    m_rows.setSelectedKey(selectedLanguageCode());
}

LanguageDropdownViewModel::~LanguageDropdownViewModel() = default;

// Serves the caller's changes as well as picks from the list. It does not emit languagePicked, so
// a caller that answers that signal by setting the language again ends at the equality check.
void LanguageDropdownViewModel::setSelectedLanguage(TranscriptionLanguage language) {
    if (language == m_selected)
        return;
    m_selected = language;
    m_rows.setSelectedKey(selectedLanguageCode());
    Q_EMIT selectedLanguageChanged();
}

QString LanguageDropdownViewModel::selectedLanguageCode() const {
    return transcriptionLanguageCode(m_selected);
}

QString LanguageDropdownViewModel::displayName(TranscriptionLanguage language) const {
    // The replacement name affects display alone; the search still compares the language's own
    // names and code.
    if (language == TranscriptionLanguage::automatic && m_autoDisplayName)
        return *m_autoDisplayName;
    return transcriptionLanguageNativeName(language);
}

QString LanguageDropdownViewModel::accessibilityLabel() const {
    return DropdownTexts::kLanguage.text();
}

QString LanguageDropdownViewModel::searchPlaceholder() const {
    return DropdownTexts::kSearchLanguages.text();
}

void LanguageDropdownViewModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // The hovered language may not be among the new results, so the highlight is dropped before
    // the rows change.
    setHovered(std::nullopt);
    if (m_isExpanded)
        rebuildRows();
}

void LanguageDropdownViewModel::setSearchFocused(bool focused) {
    if (focused == m_isSearchFocused)
        return;
    m_isSearchFocused = focused;
    Q_EMIT isSearchFocusedChanged();
}

QString LanguageDropdownViewModel::hoveredLanguageCode() const {
    return m_hovered ? transcriptionLanguageCode(*m_hovered) : QString();
}

QString LanguageDropdownViewModel::pinsKey() const {
    return LanguagePins::settingsKey(m_backendKey);
}

// A setting that was never stored reads as empty bytes, which decode to no pins without a log
// line.
std::vector<TranscriptionLanguage> LanguageDropdownViewModel::pinnedLanguages() const {
    return LanguagePins::decode(m_settings.dataValue(pinsKey()).value_or(QByteArray()));
}

// The pinned section in stored order. During a search it is empty, because matches are shown as
// one list. Pins the backend does not offer are skipped here but stay in the settings.
std::vector<TranscriptionLanguage> LanguageDropdownViewModel::pinnedAvailableLanguages() const {
    if (!m_searchText.isEmpty())
        return {};
    std::vector<TranscriptionLanguage> shown;
    for (TranscriptionLanguage language : pinnedLanguages()) {
        if (languageListHolds(m_offered, language))
            shown.push_back(language);
    }
    return shown;
}

std::vector<TranscriptionLanguage> LanguageDropdownViewModel::filteredLanguages() const {
    if (m_searchText.isEmpty())
        return m_offered;
    std::vector<TranscriptionLanguage> found;
    std::copy_if(m_offered.begin(), m_offered.end(), std::back_inserter(found),
                 [&](TranscriptionLanguage language) { return LanguagePins::matchesSearch(language, m_searchText); });
    return found;
}

// The rows below the pinned section. During a search this is every match, pinned ones included,
// since the pinned section is then empty and they would otherwise vanish.
std::vector<TranscriptionLanguage> LanguageDropdownViewModel::unpinnedLanguages() const {
    if (!m_searchText.isEmpty())
        return filteredLanguages();
    const std::vector<TranscriptionLanguage> pinned = pinnedLanguages();
    std::vector<TranscriptionLanguage> rest;
    std::copy_if(m_offered.begin(), m_offered.end(), std::back_inserter(rest),
                 [&](TranscriptionLanguage language) { return !languageListHolds(pinned, language); });
    return rest;
}

void LanguageDropdownViewModel::toggleExpanded() {
    if (m_isDisabled)
        return;
    setExpanded(!m_isExpanded);
    // Closing ends here, so the search is reset at the next opening and not while the list closes.
    if (!m_isExpanded)
        return;
    setSearchText(QString());
    // Needed even after setSearchText, which returns without building rows when the search was
    // already empty, as on the first opening.
    rebuildRows();
    // Runs also when the list was closed meanwhile; the field then has no
    // window to take the keyboard in.
    m_focusTimer = m_timers.singleShot(kSearchFocusDelay, this, [this] { setSearchFocused(true); });
}

// A row number without a language is ignored. The language is held by value, so it stays valid
// while the signal's handlers and closeList change the rows. Handlers of languagePicked run while
// the list is still open.
void LanguageDropdownViewModel::selectLanguage(int row) {
    const std::optional<TranscriptionLanguage> language = languageAt(row);
    if (!language)
        return;
    setSelectedLanguage(*language);
    Q_EMIT languagePicked(transcriptionLanguageCode(*language));
    closeList();
}

void LanguageDropdownViewModel::pinLanguage(int row) {
    if (const std::optional<TranscriptionLanguage> language = languageAt(row))
        pin(*language);
}

void LanguageDropdownViewModel::unpinLanguage(int row) {
    if (const std::optional<TranscriptionLanguage> language = languageAt(row))
        unpin(*language);
}

void LanguageDropdownViewModel::pin(TranscriptionLanguage language) {
    std::vector<TranscriptionLanguage> pinned = pinnedLanguages();
    // The automatic choice cannot be pinned, and a second pin of the same language would store it
    // twice.
    if (language == TranscriptionLanguage::automatic || languageListHolds(pinned, language))
        return;
    // New pins go to the end of the full stored list, not the filtered one, so pins this backend
    // does not offer are kept.
    pinned.push_back(language);
    savePinnedLanguages(pinned);
}

void LanguageDropdownViewModel::unpin(TranscriptionLanguage language) {
    std::vector<TranscriptionLanguage> pinned = pinnedLanguages();
    // Removing a language that is not pinned changes nothing in the list, yet it is still saved
    // and the rows rebuilt.
    std::erase(pinned, language);
    savePinnedLanguages(pinned);
}

void LanguageDropdownViewModel::setRowHovered(int row, bool hovered) {
    const std::optional<TranscriptionLanguage> language = languageAt(row);
    if (!language)
        return;
    setHovered(hovered ? language : std::nullopt);
}

void LanguageDropdownViewModel::dismiss() {
    setExpanded(false);
}

// Maps a row of the list as currently built to its language. Gives none when there is no such row
// or its key is no known code, which the callers treat as nothing to do.
std::optional<TranscriptionLanguage> LanguageDropdownViewModel::languageAt(int row) const {
    const std::optional<DropdownRow> at = m_rows.rowAt(row);
    return at ? transcriptionLanguageFromCode(at->key) : std::nullopt;
}

void LanguageDropdownViewModel::savePinnedLanguages(const std::vector<TranscriptionLanguage>& languages) {
    // Stored first, because rebuildRows reads the pins back from the settings.
    m_settings.setValue(pinsKey(), LanguagePins::encode(languages));
    rebuildRows();
}

// Builds the pinned section, then the rest, and replaces all rows at once. With auto, de and fr
// offered and fr pinned, the rows are fr, auto, de, with the divider above auto. A search matching
// just fr gives one row that is marked pinned but does not belong to the pinned section.
void LanguageDropdownViewModel::rebuildRows() {
    const std::vector<TranscriptionLanguage> pinned = pinnedLanguages();
    std::vector<DropdownRow> rows;
    auto add = [&](TranscriptionLanguage language, bool pinnedRow, bool dividerAbove) {
        const bool isPinned = languageListHolds(pinned, language);
        const QString code = transcriptionLanguageCode(language);
        // The pin state is part of the row's identity: pinning de turns "de-false" into "de-true",
        // while its key stays "de" for selection and hover.
        rows.push_back({.rowId = code + (isPinned ? u"-true"_s : u"-false"_s),
                        .key = code,
                        .name = displayName(language),
                        .dividerAbove = dividerAbove,
                        .pinnedRow = pinnedRow,
                        .pinned = isPinned,
                        .hasPinSlot = true,
                        .isAutomatic = language == TranscriptionLanguage::automatic});
    };
    const std::vector<TranscriptionLanguage> section = pinnedAvailableLanguages();
    for (TranscriptionLanguage language : section)
        add(language, true, false);
    // The divider goes above the first row after the pinned section; without that section there is
    // nothing to divide.
    bool divider = !section.empty();
    for (TranscriptionLanguage language : unpinnedLanguages()) {
        add(language, false, divider);
        divider = false;
    }
    m_rows.setRows(std::move(rows));
}

// The full close after a pick, where dismiss only collapses the list. Collapsing comes first so
// that clearing the search does not rebuild rows for a closed list. The hover is cleared
// separately because setSearchText leaves it alone when the search was already empty.
void LanguageDropdownViewModel::closeList() {
    setExpanded(false);
    setSearchFocused(false);
    setSearchText(QString());
    setHovered(std::nullopt);
}

void LanguageDropdownViewModel::setExpanded(bool expanded) {
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    Q_EMIT isExpandedChanged();
}

void LanguageDropdownViewModel::setHovered(std::optional<TranscriptionLanguage> language) {
    if (language == m_hovered)
        return;
    m_hovered = language;
    // The rows get the new key before the signal, so its handlers find both in step.
    m_rows.setHoveredKey(language ? std::optional<QString>(transcriptionLanguageCode(*language)) : std::nullopt);
    Q_EMIT hoveredLanguageChanged();
}

// The dropdown is a child of this row and is deleted with it.
LanguagePickerRowViewModel::LanguagePickerRowViewModel(SettingsStore& settings, TimerSource& timers,
                                                       TranscriptionLanguage selected,
                                                       const LanguagePickerOptions& options, QObject* parent)
    : QObject(parent), m_options(options),
      m_dropdown(new LanguageDropdownViewModel(settings, timers, selected, options, this)) {}

QString LanguagePickerRowViewModel::title() const {
    return DropdownTexts::kLanguage.text();
}

QString LanguagePickerRowViewModel::description() const {
    // A disabled row without a hint falls through to the normal description.
    if (m_options.isDisabled && !m_options.disabledHint.isEmpty())
        return m_options.disabledHint;
    return m_options.descriptionText.value_or(DropdownTexts::kLanguageDescription.text());
}
