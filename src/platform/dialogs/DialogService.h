#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Every alert goes through here: the Linux implementation shows a QMessageBox,
// tests script the answers. Alerts never block the caller; the response
// arrives later through the callback.
struct AlertSpec {
    enum class Style { informational, warning, critical };
    QString title;
    QString message;
    // Button texts, first is the default button. At least one.
    QStringList buttons;
    Style style = Style::warning;
    // Bring the application to the front before showing the alert.
    bool activateApplication = true;

    bool operator==(const AlertSpec&) const = default;
};

class DialogService {
public:
    // The index of the pressed button in AlertSpec::buttons; -1 when the alert
    // was dismissed without a button.
    using AlertResponse = std::function<void(int buttonIndex)>;
    virtual ~DialogService() = default;
    virtual void showAlert(const AlertSpec& alert, AlertResponse onResponse) = 0;
};
