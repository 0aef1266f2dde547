/*
 * Holds three picker rows and a filler word switch behind read-only QML properties; changes from
 * QML come in through the rows' picks or the invokable setter, not through property writes. The
 * language row, backendKey and showsModeRow share one notify signal, since all three follow the
 * engine and are renewed in the same rebuild.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class LanguagePickerRowViewModel;
class SettingsStore;
class StyledMicrophonePickerRowViewModel;
class StyledPickerRowViewModel;
class TimerSource;
class VirevidState;
// Declared without an underlying type, a scoped enum is int and complete, so engine() can return
// it by value here; the definition has to keep int.
enum class ASRBackend;
struct SettingsPageServices;

// The Transcription section: microphone, language, mode and filler words.
// It follows the active engine: the language row is made anew for each
// engine, and the mode row is there only for Virevid. GUI thread.
class TranscriptionSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_MOC_INCLUDE("ui/sidebar/LanguageDropdownViewModel.h")
    Q_MOC_INCLUDE("ui/sidebar/StyledDropdownViewModel.h")
    Q_MOC_INCLUDE("ui/sidebar/StyledMicrophoneDropdownViewModel.h")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(StyledMicrophonePickerRowViewModel* microphone READ microphone CONSTANT)
    Q_PROPERTY(LanguagePickerRowViewModel* language READ language NOTIFY languageChanged)
    // The raw text of the engine the card is drawn for; "parakeet" for an unknown one.
    Q_PROPERTY(QString backendKey READ backendKey NOTIFY languageChanged)
    Q_PROPERTY(bool showsModeRow READ showsModeRow NOTIFY languageChanged)
    Q_PROPERTY(StyledPickerRowViewModel* mode READ mode CONSTANT)
    Q_PROPERTY(QString removeFillerWordsTitle READ removeFillerWordsTitle CONSTANT)
    Q_PROPERTY(QString removeFillerWordsDescription READ removeFillerWordsDescription CONSTANT)
    Q_PROPERTY(bool removeFillerWords READ removeFillerWords NOTIFY removeFillerWordsChanged)
public:
    explicit TranscriptionSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ~TranscriptionSettingsViewModel() override;

    QString title() const;
    StyledMicrophonePickerRowViewModel* microphone() const { return m_microphone; }
    LanguagePickerRowViewModel* language() const { return m_language; }
    ASRBackend engine() const;
    QString backendKey() const;
    bool showsModeRow() const;
    StyledPickerRowViewModel* mode() const { return m_mode; }
    QString removeFillerWordsTitle() const;
    QString removeFillerWordsDescription() const;
    bool removeFillerWords() const { return m_removeFillerWords; }

    Q_INVOKABLE void setRemoveFillerWords(bool enabled);

Q_SIGNALS:
    void languageChanged();
    void removeFillerWordsChanged();

private:
    void rebuildLanguageRow();
    void languagePicked(const QString& code);
    void modePicked();
    void showStoredMode();

    // References taken from the services, not owned: what they refer to has to outlive this
    // object.
    VirevidState& m_state;
    SettingsStore& m_settings;
    TimerSource& m_timers;
    StyledMicrophonePickerRowViewModel* m_microphone;
    // Null only until the constructor's first rebuild; replaced on each engine change, so don't
    // hold the pointer across one.
    LanguagePickerRowViewModel* m_language = nullptr;
    StyledPickerRowViewModel* m_mode;
    // Copied from the state at construction and then changed by the setter alone.
    bool m_removeFillerWords = false;
};
