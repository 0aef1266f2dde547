#pragma once

#include "platform/dialogs/DialogService.h"

// Alerts as QMessageBox windows, folder panels as QFileDialog windows. Each
// is opened without blocking and deletes itself when it closes; the response
// arrives on the GUI thread.
class QtDialogService final : public DialogService {
public:
    void showAlert(const AlertSpec& alert, AlertResponse onResponse) override;
    void chooseFolder(const FolderPanelSpec& panel, FolderResponse onResponse) override;
};
