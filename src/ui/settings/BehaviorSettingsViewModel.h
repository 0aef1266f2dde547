#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Behavior section: auto copy and sound effects. GUI thread.
class BehaviorSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit BehaviorSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
