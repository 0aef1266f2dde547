#pragma once

#include "platform/dialogs/DialogService.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

// Alerts as QMessageBox windows, folder and save panels as QFileDialog
// windows; the file panel is the desktop portal's FileChooser where the
// bus offers one, else a QFileDialog too. Each is opened without blocking
// and deletes itself when it closes; the response arrives on the GUI thread.
//
// A panel opens where the user last chose something in a panel of its kind
// (open, save, folder) during this run, while that folder still exists;
// before that, the open and folder panels open in the home folder and the
// save panel, which writes what the program exports, in the Documents
// folder (the home folder while there is none). A folder panel given a
// start folder opens there.
class QtDialogService final : public DialogService {
public:
    // Where panels open before anything was chosen.
    struct DefaultFolders {
        QString home;
        QString documents;
        // The user's home folder and XDG documents folder.
        static DefaultFolders standard();
    };

    // File panels ask the portal on the session bus, reached when the first one opens.
    QtDialogService();
    // File panels ask the portal on `portalBus`; a bus that is not connected
    // means the program's own panel.
    explicit QtDialogService(const QDBusConnection& portalBus);
    QtDialogService(const QDBusConnection& portalBus, DefaultFolders folders);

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
    // Shared with the open panels, which may outlive the service.
    struct LastFolders;

    std::optional<QDBusConnection> m_portalBus;
    std::shared_ptr<LastFolders> m_folders;
};
