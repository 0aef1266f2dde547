/*
 * Builds the alert and queues it for the thread of `context`, so the caller returns before the
 * dialog appears.
 */
#include "ui/detail/DetailErrorAlert.h"

#include "platform/dialogs/DialogService.h"
#include "ui/detail/DetailPageTexts.h"

#include <QMetaObject>
#include <QObject>

void presentErrorAlert(DialogService& dialogs, QObject* context, const QString& title, const QString& message) {
    AlertSpec alert;
    alert.title = title;
    alert.message = message;
    alert.buttons = {DetailPageTexts::kOK.text()};
    alert.style = AlertSpec::Style::critical;
    // `alert` is copied but `dialogs` is held by reference, so the service must still exist when
    // the queued call runs.
    QMetaObject::invokeMethod(
        context, [&dialogs, alert] { dialogs.showAlert(alert, {}); }, Qt::QueuedConnection);
}
