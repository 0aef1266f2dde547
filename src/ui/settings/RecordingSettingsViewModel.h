#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Recording section: the automatic stop. GUI thread.
class RecordingSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit RecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
