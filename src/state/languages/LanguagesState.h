#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class VirevidState;
enum class ASRBackend;
enum class TranscriptionLanguage;
enum class VirevidModel;
struct VirevidStateServices;

// The languages slice: the transcription language per backend (the languages
// offered, the choice and its refusal, the language a backend comes back
// with) and the small rules on transcript text and languages.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class LanguagesState final {
public:
    LanguagesState(VirevidState& state, VirevidStateServices& services);
    ~LanguagesState();
    LanguagesState(const LanguagesState&) = delete;
    LanguagesState& operator=(const LanguagesState&) = delete;

    // --- Transcription language ----------------------------------------------
    // The language of selectedLanguageCode; automatic when the code is unknown.
    TranscriptionLanguage selectedLanguage() const;
    // The languages offered for the active backend, automatic first; for the
    // system speech analyser only those it has a locale for.
    std::vector<TranscriptionLanguage> availableLanguages() const;
    // Makes the backend active with the first of the preferred language (not
    // automatic), the remembered one and automatic that it can transcribe.
    // When none fits (the system speech analyser without automatic) the
    // remembered language is refused and the active backend stays.
    void restoreLanguageForBackend(ASRBackend backend, std::optional<TranscriptionLanguage> preferred);
    // Refused (with the refusal notice) when the active backend cannot
    // transcribe it; the system speech analyser only the languages it has a
    // locale for.
    void selectLanguage(TranscriptionLanguage language);
    void rejectLanguageRequest(TranscriptionLanguage language, ASRBackend backend);
    void clearRejectedLanguageRequest();
    // The first stored code (the backend's own key, then the older keys) that
    // is a known language the backend supports; "auto" otherwise.
    QString storedLanguageCode(ASRBackend backend, VirevidModel model) const;
    static QString languageSettingsKey(ASRBackend backend, VirevidModel model);
    // The test a remembered code passes: every language for the system speech
    // analyser, whose locales are checked only when a language is chosen.
    bool backendSupportsLanguage(ASRBackend backend, TranscriptionLanguage language) const;

    std::optional<QString> rejectedLanguageRequestError;
    std::optional<QString> modelLoadErrorBeforeRejectedLanguage;

    // --- Transcript text and language rules ---------------------------------------
    // Spoken punctuation of a dictation in the application's language: the
    // text unchanged when off, and when the rules would leave nothing.
    QString applySpokenPunctuationIfEnabled(const QString& text, bool enabled) const;
    enum class ChineseScript { notChinese, traditional, simplified };
    // Chinese when the dominant language is "zh": Traditional for the Hant
    // script, Simplified otherwise.
    ChineseScript chineseScriptOfText(const QString& text) const;
    // The first preferred system language is one of the Parakeet model's, or
    // maps to no transcription language at all.
    bool isSystemLanguageParakeetCompatible() const;
    // Recognised text of a meeting window, an analyser segment or a dictation
    // made final, or none for silence. `paragraphsFromTimestamps` re-applies
    // the timestamped lines' breaks; false builds paragraphs from them.
    std::optional<QString> finishChunkText(const QString& text, const std::optional<QString>& timestampedText,
                                           bool paragraphsFromTimestamps) const;
    // The same after the Chinese script conversion every path but
    // Parakeet's ends with, in the language and system script given; an
    // empty timestamped text counts as none.
    std::optional<QString> finishConvertedChunkText(const QString& text, const QString& timestampedText,
                                                    TranscriptionLanguage language, bool systemIsTraditionalChinese,
                                                    bool paragraphsFromTimestamps) const;
    // The same for a dictation, which keeps a number said alone.
    std::optional<QString> finishDictationText(const QString& text, const std::optional<QString>& timestampedText) const;
    // The application's preferred localisations, best first.
    std::function<QStringList()> applicationPreferredLocalizations;

    // --- Backend and model selection ---------------------------------------------
    // The user's preferred system languages, first one first.
    std::function<QStringList()> systemPreferredLanguages;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
