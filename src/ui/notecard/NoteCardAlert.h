#pragma once

#include "platform/dialogs/DialogService.h"
#include "ui/notecard/NoteCardStatusTexts.h"

#include <QString>

// Shows one of the card's alerts that have a single "OK" button and ask
// nothing.
inline void showCardAlert(DialogService& dialogs, const QString& title, const QString& message,
                          AlertSpec::Style style = AlertSpec::Style::warning) {
    AlertSpec alert;
    alert.title = title;
    alert.message = message;
    alert.buttons = {NoteCardStatusTexts::kOk.text()};
    alert.style = style;
    dialogs.showAlert(alert, {});
}
