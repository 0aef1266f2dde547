#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The General section: theme, launch at login, taskbar presence and updates. GUI thread.
class GeneralSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit GeneralSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    // The page's appearance job: shows what the system reports, registers nothing.
    void syncLaunchAtLogin() {}
};
