#pragma once

#include "platform/dialogs/DialogService.h"

#include <QDBusConnection>

#include <optional>

// Alerts as QMessageBox windows, folder and save panels as QFileDialog
// windows; the file panel is the desktop portal's FileChooser where the
// bus offers one, else a QFileDialog too. Each is opened without blocking
// and deletes itself when it closes; the response arrives on the GUI thread.
class QtDialogService final : public DialogService {
public:
    // File panels ask the portal on the session bus, reached when the first one opens.
    QtDialogService() = default;
    // File panels ask the portal on `portalBus`; a bus that is not connected
    // means the program's own panel.
    explicit QtDialogService(const QDBusConnection& portalBus) : m_portalBus(portalBus) {}

    void showAlert(const AlertSpec& alert, AlertResponse onResponse) override;
    void chooseFolder(const FolderPanelSpec& panel, FolderResponse onResponse) override;
    // Not modal: the application's other windows stay usable while it is open.
    void chooseFiles(const FilePanelSpec& panel, FilesResponse onResponse) override;
    // Not modal either.
    void chooseSaveLocation(const SavePanelSpec& panel, SaveResponse onResponse) override;
    // Qt's own panel (never the desktop's), with the accessory's label and
    // pop-up as one more row below the file type; not modal.
    void chooseSaveLocationWithAccessory(const SavePanelSpec& panel, const SavePanelAccessory& accessory,
                                         AccessorySaveResponse onResponse) override;

private:
    std::optional<QDBusConnection> m_portalBus;
};
