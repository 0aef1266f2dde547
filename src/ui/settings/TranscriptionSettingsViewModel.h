#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Transcription section: microphone, language, mode and filler words. GUI thread.
class TranscriptionSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit TranscriptionSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
