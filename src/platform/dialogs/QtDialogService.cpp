#include "platform/dialogs/QtDialogService.h"

#include "core/Log.h"

#include <QAbstractButton>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

QMessageBox::Icon iconFor(AlertSpec::Style style) {
    switch (style) {
    case AlertSpec::Style::informational:
        return QMessageBox::Information;
    case AlertSpec::Style::warning:
        return QMessageBox::Warning;
    case AlertSpec::Style::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}

} // namespace

void QtDialogService::showAlert(const AlertSpec& alert, AlertResponse onResponse) {
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(iconFor(alert.style));
    box->setWindowTitle(alert.title);
    box->setText(alert.message);

    QStringList texts = alert.buttons;
    if (texts.isEmpty())
        texts.append(QMessageBox::tr("OK"));
    QList<QAbstractButton*> buttons;
    for (const QString& text : std::as_const(texts))
        buttons.append(box->addButton(text, QMessageBox::AcceptRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.constFirst()));

    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, respond = std::move(onResponse)](int) {
        const int index = static_cast<int>(buttons.indexOf(box->clickedButton()));
        if (!respond)
            return;
        // The response runs inside the event loop: nothing may escape it.
        try {
            respond(index);
        } catch (const std::exception& error) {
            logLine(u"Dialogs", u"alert response failed: %1"_s.arg(QString::fromUtf8(error.what())));
        } catch (...) {
            logLine(u"Dialogs", u"alert response failed");
        }
    });

    box->open();
    if (alert.activateApplication) {
        box->raise();
        box->activateWindow();
    }
}
