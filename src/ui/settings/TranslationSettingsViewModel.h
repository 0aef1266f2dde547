#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class VirevidState;
struct SettingsPageServices;

// The Translation section: automatic translation and its target language.
// It shows the state's translation settings, so both hosts' pages agree;
// switching off also ends the running translation (the state does that).
// GUI thread.
class TranslationSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString toggleTitle READ toggleTitle CONSTANT)
    Q_PROPERTY(QString toggleDescription READ toggleDescription CONSTANT)
    Q_PROPERTY(QString targetTitle READ targetTitle CONSTANT)
    Q_PROPERTY(QString targetDescription READ targetDescription CONSTANT)
    Q_PROPERTY(bool translationEnabled READ translationEnabled NOTIFY translationEnabledChanged)
    Q_PROPERTY(QString targetLanguage READ targetLanguage NOTIFY targetLanguageChanged)
    // "—" for no target first, then each target language by its name, with
    // the code it stands for under "value".
    Q_PROPERTY(QVariantList targetOptions READ targetOptions CONSTANT)
public:
    explicit TranslationSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    // The section is on the page only where translation can run.
    bool isAvailable() const { return m_isAvailable; }
    QString title() const;
    QString toggleTitle() const;
    QString toggleDescription() const;
    QString targetTitle() const;
    QString targetDescription() const;
    bool translationEnabled() const { return m_translationEnabled; }
    // Empty for no target. A code outside the list stays as it was stored.
    QString targetLanguage() const { return m_targetLanguage; }
    QVariantList targetOptions() const;

    Q_INVOKABLE void setTranslationEnabled(bool enabled);
    // Empty stores no target.
    Q_INVOKABLE void setTargetLanguage(const QString& code);

Q_SIGNALS:
    void translationEnabledChanged();
    void targetLanguageChanged();

private:
    void settingsChanged();

    VirevidState& m_state;
    bool m_isAvailable;
    bool m_translationEnabled;
    QString m_targetLanguage;
};
