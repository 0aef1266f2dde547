#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Meeting Recording section: detection, how a meeting starts, its windows and applications, and the system-audio permission. GUI thread.
class MeetingRecordingSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit MeetingRecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
