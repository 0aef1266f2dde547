#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SettingsStore;
class VirevidState;
struct SettingsPageServices;

// The Behavior section: auto copy and sound effects. Each switch stores its
// key, then sets the state's mirror that the services read; it shows the
// mirror, so both hosts' pages agree. GUI thread.
class BehaviorSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString autoCopyTitle READ autoCopyTitle CONSTANT)
    Q_PROPERTY(QString autoCopyDescription READ autoCopyDescription CONSTANT)
    Q_PROPERTY(bool autoCopyToClipboard READ autoCopyToClipboard NOTIFY autoCopyToClipboardChanged)
    Q_PROPERTY(QString soundEffectsTitle READ soundEffectsTitle CONSTANT)
    Q_PROPERTY(QString soundEffectsDescription READ soundEffectsDescription CONSTANT)
    Q_PROPERTY(bool soundEffectsEnabled READ soundEffectsEnabled NOTIFY soundEffectsEnabledChanged)
public:
    explicit BehaviorSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    QString title() const;
    QString autoCopyTitle() const;
    QString autoCopyDescription() const;
    bool autoCopyToClipboard() const;
    QString soundEffectsTitle() const;
    QString soundEffectsDescription() const;
    bool soundEffectsEnabled() const;

    Q_INVOKABLE void setAutoCopyToClipboard(bool enabled);
    Q_INVOKABLE void setSoundEffectsEnabled(bool enabled);

Q_SIGNALS:
    void autoCopyToClipboardChanged();
    void soundEffectsEnabledChanged();

private:
    VirevidState& m_state;
    SettingsStore& m_settings;
};
