#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Integrations section: the local API and the command-line helper. GUI thread.
class IntegrationsSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit IntegrationsSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
