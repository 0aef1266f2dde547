#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The AI features section: titles, imported file names and chat. GUI thread.
class AIFeaturesSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit AIFeaturesSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
