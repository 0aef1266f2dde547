#pragma once

#include "ui/sidebar/DropdownRowListModel.h"

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class SettingsStore;
enum class TranscriptionLanguage;

// What the settings window gives a language row for its backend.
struct LanguagePickerOptions {
    // None offers every language, the automatic choice first.
    std::optional<std::vector<TranscriptionLanguage>> availableLanguages{};
    // Whose pins the dropdown uses.
    QString backendKey{};
    bool isDisabled = false;
    QString disabledHint{};
    // Shown for the automatic choice instead of its own name.
    std::optional<QString> autoDisplayName{};
    // Shown under the dropdown; none shows the default description.
    std::optional<QString> descriptionText{};
};

// The searchable language dropdown with pinned languages: a field with the
// current language, and a list under a search field whose pinned languages
// stand first. The pins are kept per backend in the settings; the choice is
// the caller's, set through `setSelectedLanguage` and heard through
// `languagePicked` (also a pick of the current language). Main thread.
class LanguageDropdownViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by its settings row")
    Q_PROPERTY(QString selectedLanguage READ selectedLanguageCode NOTIFY selectedLanguageChanged)
    Q_PROPERTY(QString displayName READ currentDisplayName NOTIFY selectedLanguageChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(bool isDisabled READ isDisabled CONSTANT)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QString chevronSymbol READ chevronSymbol NOTIFY isExpandedChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY searchTextChanged)
    Q_PROPERTY(bool isSearchFocused READ isSearchFocused WRITE setSearchFocused NOTIFY isSearchFocusedChanged)
    Q_PROPERTY(QString hoveredLanguage READ hoveredLanguageCode NOTIFY hoveredLanguageChanged)
    Q_PROPERTY(DropdownRowListModel* languages READ languages CONSTANT)
public:
    static constexpr std::chrono::milliseconds kSearchFocusDelay{100};

    LanguageDropdownViewModel(SettingsStore& settings, TimerSource& timers, TranscriptionLanguage selected,
                              const LanguagePickerOptions& options, QObject* parent = nullptr);
    ~LanguageDropdownViewModel() override;

    TranscriptionLanguage selectedLanguage() const { return m_selected; }
    void setSelectedLanguage(TranscriptionLanguage language);
    QString selectedLanguageCode() const;
    QString displayName(TranscriptionLanguage language) const;
    QString currentDisplayName() const { return displayName(m_selected); }
    QString accessibilityLabel() const;
    QString searchPlaceholder() const;
    bool isDisabled() const { return m_isDisabled; }
    bool isExpanded() const { return m_isExpanded; }
    QString chevronSymbol() const { return dropdownChevronSymbol(m_isExpanded); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool showsClearButton() const { return !m_searchText.isEmpty(); }
    bool isSearchFocused() const { return m_isSearchFocused; }
    void setSearchFocused(bool focused);
    std::optional<TranscriptionLanguage> hoveredLanguage() const { return m_hovered; }
    QString hoveredLanguageCode() const;
    DropdownRowListModel* languages() { return &m_rows; }

    QString pinsKey() const;
    // As read from the settings each time.
    std::vector<TranscriptionLanguage> pinnedLanguages() const;
    std::vector<TranscriptionLanguage> pinnedAvailableLanguages() const;
    std::vector<TranscriptionLanguage> filteredLanguages() const;
    std::vector<TranscriptionLanguage> unpinnedLanguages() const;

    // A click on the closed field; opening clears the search and gives the
    // search field the keyboard a moment later.
    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void selectLanguage(int row);
    Q_INVOKABLE void pinLanguage(int row);
    Q_INVOKABLE void unpinLanguage(int row);
    Q_INVOKABLE void setRowHovered(int row, bool hovered);
    Q_INVOKABLE void clearSearch() { setSearchText(QString()); }
    // The popover closed by a click outside or Escape: nothing else changes.
    Q_INVOKABLE void dismiss();

    void pin(TranscriptionLanguage language);
    void unpin(TranscriptionLanguage language);

Q_SIGNALS:
    void selectedLanguageChanged();
    void isExpandedChanged();
    void searchTextChanged();
    void isSearchFocusedChanged();
    void hoveredLanguageChanged();
    void languagePicked(const QString& code);

private:
    const std::vector<TranscriptionLanguage>& offeredLanguages() const;
    std::optional<TranscriptionLanguage> languageAt(int row) const;
    void savePinnedLanguages(const std::vector<TranscriptionLanguage>& languages);
    void rebuildRows();
    void closeList();
    void setExpanded(bool expanded);
    void setHovered(std::optional<TranscriptionLanguage> language);

    SettingsStore& m_settings;
    TimerSource& m_timers;
    TranscriptionLanguage m_selected;
    std::vector<TranscriptionLanguage> m_offered;
    QString m_backendKey;
    std::optional<QString> m_autoDisplayName;
    bool m_isDisabled = false;
    bool m_isExpanded = false;
    QString m_searchText;
    bool m_isSearchFocused = false;
    std::optional<TranscriptionLanguage> m_hovered;
    std::unique_ptr<TimerSource::Timer> m_focusTimer;
    DropdownRowListModel m_rows;
};

// The settings row of the transcription language: title, dropdown and the
// description or the hint of a disabled dropdown.
class LanguagePickerRowViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(bool isDisabled READ isDisabled CONSTANT)
    Q_PROPERTY(LanguageDropdownViewModel* dropdown READ dropdown CONSTANT)
public:
    LanguagePickerRowViewModel(SettingsStore& settings, TimerSource& timers, TranscriptionLanguage selected,
                               const LanguagePickerOptions& options, QObject* parent = nullptr);

    QString title() const;
    QString description() const;
    bool isDisabled() const { return m_options.isDisabled; }
    LanguageDropdownViewModel* dropdown() const { return m_dropdown; }

private:
    LanguagePickerOptions m_options;
    LanguageDropdownViewModel* m_dropdown;
};
