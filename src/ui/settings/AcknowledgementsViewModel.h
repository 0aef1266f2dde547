#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The acknowledgements page: the model and software notices and the licence texts. GUI thread.
class AcknowledgementsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit AcknowledgementsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
