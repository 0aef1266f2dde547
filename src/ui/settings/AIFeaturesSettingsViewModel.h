#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class LLMModelManager;
class VirevidState;
struct SettingsPageServices;

// The AI features section: automatic titles, imported file names as titles
// and the chat about a transcript. It can be changed only while a local
// language model is selected, and follows the selection as it changes.
// GUI thread.
class AIFeaturesSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString betaText READ betaText CONSTANT)
    Q_PROPERTY(QString requiresModelNote READ requiresModelNote CONSTANT)
    Q_PROPERTY(QString autoTitleTitle READ autoTitleTitle CONSTANT)
    Q_PROPERTY(QString autoTitleDescription READ autoTitleDescription CONSTANT)
    Q_PROPERTY(QString importFilenameTitle READ importFilenameTitle CONSTANT)
    Q_PROPERTY(QString importFilenameDescription READ importFilenameDescription CONSTANT)
    Q_PROPERTY(QString chatTitle READ chatTitle CONSTANT)
    Q_PROPERTY(QString chatDescription READ chatDescription CONSTANT)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool autoGenerateTitleEnabled READ autoGenerateTitleEnabled NOTIFY autoGenerateTitleEnabledChanged)
    Q_PROPERTY(bool useSourceFilenameForImportedFiles READ useSourceFilenameForImportedFiles NOTIFY
                   useSourceFilenameForImportedFilesChanged)
    Q_PROPERTY(bool aiChatEnabled READ aiChatEnabled NOTIFY aiChatEnabledChanged)
public:
    explicit AIFeaturesSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    // The language model page shows the section without the settings page.
    AIFeaturesSettingsViewModel(VirevidState& state, LLMModelManager& models, QObject* parent = nullptr);

    QString title() const;
    QString betaText() const;
    QString requiresModelNote() const;
    QString autoTitleTitle() const;
    QString autoTitleDescription() const;
    QString importFilenameTitle() const;
    QString importFilenameDescription() const;
    QString chatTitle() const;
    QString chatDescription() const;
    // A language model is selected.
    bool isEnabled() const { return m_isEnabled; }
    bool autoGenerateTitleEnabled() const { return m_autoGenerateTitle; }
    // Kept while automatic titles are off, when its row is hidden.
    bool useSourceFilenameForImportedFiles() const { return m_useSourceFilename; }
    bool aiChatEnabled() const { return m_aiChat; }

    // Each does nothing while no model is selected.
    Q_INVOKABLE void setAutoGenerateTitleEnabled(bool enabled);
    Q_INVOKABLE void setUseSourceFilenameForImportedFiles(bool enabled);
    Q_INVOKABLE void setAiChatEnabled(bool enabled);

Q_SIGNALS:
    void isEnabledChanged();
    void autoGenerateTitleEnabledChanged();
    void useSourceFilenameForImportedFilesChanged();
    void aiChatEnabledChanged();

private:
    void selectionChanged();

    VirevidState& m_state;
    LLMModelManager& m_models;
    bool m_isEnabled;
    bool m_autoGenerateTitle;
    bool m_useSourceFilename;
    bool m_aiChat;
};
