#pragma once

#include "ui/settings/SettingsPageServices.h"

// Complete for the meta-object, which returns the type to QML.
#include "ui/settings/SettingsContentViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class RecycleBinViewModel;

// Makes the settings page's view model for each place that shows the page:
// the settings window once, the main window's settings destination on each
// visit. The services outlive every page. GUI thread.
class SettingsPageFactory final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
public:
    SettingsPageFactory(const SettingsPageServices& services, RecycleBinViewModel& recycleBin,
                        QObject* parent = nullptr);

    // A new page owned by `owner`, the page's place, and gone with it.
    Q_INVOKABLE SettingsContentViewModel* makePage(QObject* owner, bool isStandalone);

private:
    SettingsPageServices m_services;
    RecycleBinViewModel& m_recycleBin;
};
