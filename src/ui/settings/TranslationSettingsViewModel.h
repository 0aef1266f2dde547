#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Translation section: automatic translation and its target language. GUI thread.
class TranslationSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
public:
    explicit TranslationSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);

    // The section is on the page only where translation can run.
    bool isAvailable() const { return false; }
};
