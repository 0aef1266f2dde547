#pragma once

#include "platform/dialogs/DialogService.h"

// Alerts as QMessageBox windows, folder, file and save panels as QFileDialog
// windows. Each is opened without blocking and deletes itself when it
// closes; the response arrives on the GUI thread.
class QtDialogService final : public DialogService {
public:
    void showAlert(const AlertSpec& alert, AlertResponse onResponse) override;
    void chooseFolder(const FolderPanelSpec& panel, FolderResponse onResponse) override;
    // Not modal: the application's other windows stay usable while it is open.
    void chooseFiles(const FilePanelSpec& panel, FilesResponse onResponse) override;
    // Not modal either.
    void chooseSaveLocation(const SavePanelSpec& panel, SaveResponse onResponse) override;
};
