#pragma once

#include <QString>

class DialogService;
class QObject;

// The page's error alert: the title as its text, the message as its detail,
// critical, with one "OK". Shown on a later turn of the GUI thread, never
// inside the step that failed; dropped when `context` goes first.
void presentErrorAlert(DialogService& dialogs, QObject* context, const QString& title, const QString& message);
