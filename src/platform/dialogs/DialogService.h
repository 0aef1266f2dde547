#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Every alert goes through here: the Linux implementation shows a QMessageBox,
// tests script the answers. Alerts never block the caller; the response
// arrives later through the callback.
struct AlertSpec {
    enum class Style { informational, warning, critical };
    QString title;
    QString message;
    // Button texts, first is the default button (but see below). At least one.
    QStringList buttons;
    Style style = Style::warning;
    // Bring the application to the front before showing the alert.
    bool activateApplication = true;
    // The button Escape (and closing the alert) presses; none: Escape does
    // nothing when there are several buttons.
    std::optional<int> escapeButtonIndex{};
    // The button that destroys what the user has (deletes it). It is never
    // the default, so Return cannot press it unasked: the default is then
    // the escape button, else the first other button.
    std::optional<int> destructiveButtonIndex{};

    bool operator==(const AlertSpec&) const = default;
};

// An open panel that picks one folder; folder creation is allowed.
struct FolderPanelSpec {
    QString title;
    QString message;
    // The folder the panel starts in; empty for the service's own choice.
    QString startFolder;

    bool operator==(const FolderPanelSpec&) const = default;
};

// An open panel that picks existing files; no folders.
struct FilePanelSpec {
    QString title;
    QString message;
    // The file name patterns the panel offers ("*.wav"); empty offers every file.
    QStringList fileNamePatterns;
    // Off: one file at a time.
    bool multipleSelection = true;

    bool operator==(const FilePanelSpec&) const = default;
};

// A save panel that asks where to write one file.
struct SavePanelSpec {
    QString title;
    QString message;
    // The file name the panel proposes.
    QString proposedFileName;
    // The file name patterns the panel offers ("*.m4a"); empty offers every file.
    QStringList fileNamePatterns;

    bool operator==(const SavePanelSpec&) const = default;
};

// A pop-up below a save panel's file list, with its label: the export's
// speaker layout, or the language a subtitle export is translated into.
struct SavePanelAccessory {
    QString label;
    // The pop-up's items in order; an absent item is a separator.
    QList<std::optional<QString>> items;
    // The item selected when the panel opens.
    int selectedIndex = 0;
    // Called when the user selects another item, with the file name in the
    // panel's name field: the name to put there instead, or none to keep it.
    std::function<std::optional<QString>(int index, const QString& currentFileName)> onSelectionChanged;
};

class DialogService {
public:
    // The index of the pressed button in AlertSpec::buttons; -1 when the alert
    // was dismissed without a button.
    using AlertResponse = std::function<void(int buttonIndex)>;
    virtual ~DialogService() = default;
    virtual void showAlert(const AlertSpec& alert, AlertResponse onResponse) = 0;
    // The chosen folder's absolute path, or none when the panel was cancelled.
    // A service that cannot show panels answers none.
    using FolderResponse = std::function<void(std::optional<QString> folder)>;
    virtual void chooseFolder(const FolderPanelSpec&, FolderResponse onResponse) {
        if (onResponse)
            onResponse(std::nullopt);
    }
    // The chosen files' local file URLs in the panel's order, their names'
    // bytes kept in the percent-encoding; empty when the panel was
    // cancelled. The panel does not block the rest of the application. A
    // service that cannot show panels answers empty.
    using FilesResponse = std::function<void(QList<QUrl> files)>;
    virtual void chooseFiles(const FilePanelSpec&, FilesResponse onResponse) {
        if (onResponse)
            onResponse({});
    }
    // The chosen destination's absolute path, or none when the panel was
    // cancelled. The panel does not block the rest of the application and
    // asks itself before it names an existing file. A service that cannot
    // show panels answers none.
    using SaveResponse = std::function<void(std::optional<QString> path)>;
    virtual void chooseSaveLocation(const SavePanelSpec&, SaveResponse onResponse) {
        if (onResponse)
            onResponse(std::nullopt);
    }
    // The same panel with the accessory's pop-up; the response carries the
    // index of the item selected when the panel closed (also when it was
    // cancelled).
    using AccessorySaveResponse = std::function<void(std::optional<QString> path, int accessoryIndex)>;
    virtual void chooseSaveLocationWithAccessory(const SavePanelSpec&, const SavePanelAccessory& accessory,
                                                 AccessorySaveResponse onResponse) {
        if (onResponse)
            onResponse(std::nullopt, accessory.selectedIndex);
    }
};
