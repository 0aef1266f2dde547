#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The Feedback & Support section: the ways to reach the maker, the diagnostics export and the share link. GUI thread.
class FeedbackSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit FeedbackSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
