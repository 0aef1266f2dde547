/*
 * Shows alerts and panels without blocking: a method builds a window that deletes itself, connects
 * its finished signal to a lambda holding the caller's response, shows it and returns.
 * chooseFiles() goes to the desktop portal first and builds a QFileDialog only when the bus is not
 * connected or the portal reports itself unavailable. The lambdas of the panels hold the shared
 * LastFolders and not the service. They record an accepted choice before the response runs, so a
 * panel opened from within a response already starts in the new folder. Exceptions thrown by a
 * response end in respondSafely(), which logs them.
 */
#include "platform/dialogs/QtDialogService.h"

#include "core/Log.h"
#include "platform/dialogs/PortalFileChooser.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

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
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new style is not handled.
    return QMessageBox::Warning;
}

// The first button, unless it destroys: then the escape button, else the
// first button that does not.
int defaultButtonIndex(const AlertSpec& alert, qsizetype count) {
    // An index that is unset, negative or past the last button counts as not given.
    const auto valid = [count](std::optional<int> index) { return index && *index >= 0 && *index < count; };
    if (!valid(alert.destructiveButtonIndex) || *alert.destructiveButtonIndex != 0)
        return 0;
    // With three buttons, destructive index 0 and escape index 2, Return triggers button 2.
    // Without the escape index it would be button 1.
    if (valid(alert.escapeButtonIndex) && *alert.escapeButtonIndex != 0)
        return *alert.escapeButtonIndex;
    // A single button that destroys is still the default, since there is no other to choose.
    return count > 1 ? 1 : 0;
}

// The response runs inside the event loop: nothing may escape it.
template <typename Respond>
void respondSafely(QStringView what, Respond&& respond) {
    // Callers pass a lambda that wraps the real response, so results reach it by reference and
    // `what` only serves the log line.
    try {
        respond();
    } catch (const std::exception& error) {
        logLine(u"Dialogs", u"%1 response failed: %2"_s.arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"Dialogs", u"%1 response failed"_s.arg(what));
    }
}

} // namespace

// The folder the user last chose in, per kind of panel, for this run only.
struct QtDialogService::LastFolders {
    enum class Kind { open, save, folder };

    explicit LastFolders(DefaultFolders folders) : defaults(std::move(folders)) {}

    // Where a panel of the kind opens now: the last folder while it still
    // exists, else the default of its kind.
    QString startFor(Kind kind) const {
        const QString& last = lastOf(kind);
        // The folder may have been removed or unmounted since it was remembered. It is checked at
        // each use and not forgotten, so it counts again once it is back.
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return last;
        // Only save panels prefer the documents folder. Where it is unset or no directory, they
        // fall through to home like the other kinds.
        if (kind == Kind::save && !defaults.documents.isEmpty() && QFileInfo(defaults.documents).isDir())
            return defaults.documents;
        return defaults.home;
    }
    void remember(Kind kind, const QString& folder) {
        // An empty folder leaves the remembered one in place instead of erasing it.
        if (folder.isEmpty())
            return;
        (kind == Kind::open ? lastOpen : kind == Kind::save ? lastSave : lastFolder) = QDir::cleanPath(folder);
    }
    // The folder a choice of files was made in.
    void rememberFilesOf(const QList<QUrl>& files) {
        // The first file stands for the whole choice: /home/u/talks/a.mp3 makes /home/u/talks the
        // next start folder. An empty list, as after a cancelled panel, changes nothing.
        if (!files.isEmpty())
            remember(Kind::open, QFileInfo(files.constFirst().toLocalFile()).absolutePath());
    }

    const QString& lastOf(Kind kind) const {
        switch (kind) {
        case Kind::open: return lastOpen;
        case Kind::save: return lastSave;
        case Kind::folder: return lastFolder;
        }
        // Not reached for the three named kinds; it gives the function a result on every path.
        return lastOpen;
    }

    DefaultFolders defaults;
    // These three stay empty until a panel of their kind is accepted, and startFor() takes empty
    // as "nothing chosen yet".
    QString lastOpen;
    QString lastSave;
    QString lastFolder;
};

QtDialogService::DefaultFolders QtDialogService::DefaultFolders::standard() {
    return {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

// m_portalBus stays unset here, which is how chooseFiles() knows that it has to fetch the session
// bus.
QtDialogService::QtDialogService() : m_folders(std::make_shared<LastFolders>(DefaultFolders::standard())) {}

QtDialogService::QtDialogService(const QDBusConnection& portalBus)
    : QtDialogService(portalBus, DefaultFolders::standard()) {}

QtDialogService::QtDialogService(const QDBusConnection& portalBus, DefaultFolders folders)
    : m_portalBus(portalBus), m_folders(std::make_shared<LastFolders>(std::move(folders))) {}

void QtDialogService::showAlert(const AlertSpec& alert, AlertResponse onResponse) {
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(iconFor(alert.style));
    box->setWindowTitle(alert.title);
    box->setText(alert.message);

    // Copied because the specification is const and an alert without buttons gets an OK button.
    // The list is therefore never empty when the default button is looked up below.
    QStringList texts = alert.buttons;
    if (texts.isEmpty())
        texts.append(QMessageBox::tr("OK"));
    // Kept in the order of alert.buttons, because the position in this list is the index reported
    // to the caller. The order on screen is up to the platform's button layout.
    QList<QAbstractButton*> buttons;
    for (const QString& text : std::as_const(texts))
        buttons.append(box->addButton(text, QMessageBox::AcceptRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.at(defaultButtonIndex(alert, buttons.size()))));
    // All buttons share the accept role, so with two or more of them Qt cannot work out an escape
    // button by itself, and the Escape key does nothing unless one is set here.
    if (alert.escapeButtonIndex && *alert.escapeButtonIndex >= 0 && *alert.escapeButtonIndex < buttons.size())
        box->setEscapeButton(buttons.at(*alert.escapeButtonIndex));

    // The integer passed by finished says nothing useful for custom buttons, so the clicked button
    // is looked up instead. The index is -1 if no button of the list was clicked.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, respond = std::move(onResponse)](int) {
        const int index = static_cast<int>(buttons.indexOf(box->clickedButton()));
        if (!respond)
            return;
        respondSafely(u"alert", [&] { respond(index); });
    });

    // open() returns at once; the box lives on without an owner until it closes and deletes
    // itself.
    box->open();
    if (alert.activateApplication) {
        box->raise();
        box->activateWindow();
    }
}

void QtDialogService::chooseFolder(const FolderPanelSpec& panel, FolderResponse onResponse) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(panel.title);
    dialog->setLabelText(QFileDialog::LookIn, panel.message);
    dialog->setFileMode(QFileDialog::Directory);
    // Qt honours this option only in the Directory file mode set above.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A start folder given by the caller wins over the remembered one, for this panel only.
    dialog->setDirectory(panel.startFolder.isEmpty() ? m_folders->startFor(LastFolders::Kind::folder)
                                                     : panel.startFolder);

    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, folders = m_folders, respond = std::move(onResponse)](int result) {
                         std::optional<QString> folder;
                         const QStringList chosen = dialog->selectedFiles();
                         // The result has to be tested as well, because selectedFiles() can name a
                         // folder even when the panel was cancelled. In that case the caller
                         // receives no value.
                         if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
                             folder = QDir::cleanPath(QDir(chosen.constFirst()).absolutePath());
                         // Remembered before the test for a response, so the choice counts even
                         // when the caller passed none.
                         if (folder)
                             folders->remember(LastFolders::Kind::folder, *folder);
                         if (!respond)
                             return;
                         respondSafely(u"folder panel", [&] { respond(folder); });
                     });

    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

namespace {

// The program's own panel, for a session without the portal. Its names
// come from the file system as text, so a name that is no UTF-8 does not
// survive it.
void chooseFilesInOwnPanel(const FilePanelSpec& panel, const QString& startFolder,
                           DialogService::FilesResponse onResponse) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(panel.title);
    dialog->setLabelText(QFileDialog::LookIn, panel.message);
    // Both modes accept only files that exist; they differ in whether more than one can be picked.
    dialog->setFileMode(panel.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(startFolder);
    // One filter with every pattern, so that all offered files show at once.
    if (!panel.fileNamePatterns.isEmpty())
        dialog->setNameFilter(panel.fileNamePatterns.join(u' '));

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, respond = std::move(onResponse)](int result) {
        if (!respond)
            return;
        // A cancelled panel answers with this list still empty, so the caller hears back either
        // way.
        QList<QUrl> files;
        if (result == QDialog::Accepted) {
            for (const QUrl& chosen : dialog->selectedUrls()) {
                if (chosen.isLocalFile() && !chosen.path().isEmpty())
                    files.append(chosen);
            }
        }
        respondSafely(u"file panel", [&] { respond(files); });
    });

    // show() and not open(), because QDialog::open() would make the panel window modal and undo
    // the modality set above.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void QtDialogService::chooseFiles(const FilePanelSpec& panel, FilesResponse onResponse) {
    if (!m_portalBus)
        m_portalBus = QDBusConnection::sessionBus();
    // Worked out once and used for the portal and the fallback alike, so both open in the same
    // folder.
    const QString startFolder = m_folders->startFor(LastFolders::Kind::open);
    // Every answer passes here first, so the next panel opens where this one chose.
    FilesResponse remembering = [folders = m_folders, respond = std::move(onResponse)](QList<QUrl> files) {
        // This has to come before the list is moved into the response, which would leave nothing
        // to read the folder from.
        folders->rememberFilesOf(files);
        if (respond)
            respond(std::move(files));
    };
    // No bus at all: no portal to wait for.
    if (!m_portalBus->isConnected()) {
        chooseFilesInOwnPanel(panel, startFolder, std::move(remembering));
        return;
    }
    // The specification and the start folder are captured by value, since the answer comes after
    // this method has returned. The lambda is mutable so that it can move the response on to the
    // fallback panel, which is sound because the portal request answers only once.
    PortalFileChooser::open(*m_portalBus, panel, startFolder,
                            [panel, startFolder, respond = std::move(remembering)](PortalFileChooser::Outcome outcome,
                                                                                   QList<QUrl> files) mutable {
                                // Only this outcome opens the second panel. A cancelled choice
                                // goes on to the response with an empty list, so the user is not
                                // asked twice.
                                if (outcome == PortalFileChooser::Outcome::unavailable) {
                                    chooseFilesInOwnPanel(panel, startFolder, std::move(respond));
                                    return;
                                }
                                respondSafely(u"file panel", [&] { respond(files); });
                            });
}

namespace {

// The save panel both forms share; not shown yet.
QFileDialog* makeSaveDialog(const SavePanelSpec& panel) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(panel.title);
    if (!panel.message.isEmpty())
        dialog->setLabelText(QFileDialog::LookIn, panel.message);
    // Lets the user type the name of a file that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    return dialog;
}

// The folder, the filter and the proposed name go in once the dialog has
// its final form: switching to Qt's own widgets rebuilds the dialog's
// contents.
void proposeSaveName(QFileDialog& dialog, const SavePanelSpec& panel, const QString& startFolder) {
    // The folder is set before the name is selected, so a bare proposed name is placed in that
    // folder.
    dialog.setDirectory(startFolder);
    if (!panel.fileNamePatterns.isEmpty())
        dialog.setNameFilter(panel.fileNamePatterns.join(u' '));
    if (!panel.proposedFileName.isEmpty())
        dialog.selectFile(panel.proposedFileName);
}

// Turns the end of a save panel into a clean absolute path, or into no value when it was cancelled
// or nothing was named. Both save methods rely on it to tell the two apart.
std::optional<QString> chosenSavePath(QFileDialog& dialog, int result) {
    const QStringList chosen = dialog.selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
        return QDir::cleanPath(QFileInfo(chosen.constFirst()).absoluteFilePath());
    return std::nullopt;
}

void showSaveDialog(QFileDialog& dialog) {
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

} // namespace

void QtDialogService::chooseSaveLocation(const SavePanelSpec& panel, SaveResponse onResponse) {
    QFileDialog* dialog = makeSaveDialog(panel);
    proposeSaveName(*dialog, panel, m_folders->startFor(LastFolders::Kind::save));

    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, folders = m_folders, respond = std::move(onResponse)](int result) {
                         const std::optional<QString> path = chosenSavePath(*dialog, result);
                         // What is remembered is the folder around the file: saving
                         // /home/u/Documents/a.txt stores /home/u/Documents.
                         if (path)
                             folders->remember(LastFolders::Kind::save, QFileInfo(*path).absolutePath());
                         if (!respond)
                             return;
                         respondSafely(u"save panel", [&] { respond(path); });
                     });

    showSaveDialog(*dialog);
}

void QtDialogService::chooseSaveLocationWithAccessory(const SavePanelSpec& panel, const SavePanelAccessory& accessory,
                                                      AccessorySaveResponse onResponse) {
    QFileDialog* dialog = makeSaveDialog(panel);
    // Only Qt's own panel takes another row; the desktop's dialogs have no
    // place for one.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // The option above must already be set here, and before the layout and child lookups below,
    // which need Qt's own widgets to exist.
    proposeSaveName(*dialog, panel, m_folders->startFor(LastFolders::Kind::save));

    auto* label = new QLabel(accessory.label, dialog);
    label->setObjectName(u"savePanelAccessoryLabel"_s);
    auto* popup = new QComboBox(dialog);
    popup->setObjectName(u"savePanelAccessory"_s);
    popup->setAccessibleName(accessory.label);
    popup->setFocusPolicy(Qt::StrongFocus);
    // An item without a value becomes a separator, which takes up a row of its own. Pop-up rows
    // therefore match the accessory's indices: in "Text", separator, "SRT", the last one is row 2
    // in both.
    for (const std::optional<QString>& item : accessory.items) {
        if (item)
            popup->addItem(*item);
        else
            popup->insertSeparator(popup->count());
    }
    // Done before the change signal is connected, so the initial selection does not call
    // onSelectionChanged. An index out of range leaves the pop-up as it is.
    if (accessory.selectedIndex >= 0 && accessory.selectedIndex < popup->count())
        popup->setCurrentIndex(accessory.selectedIndex);
    label->setBuddy(popup);

    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // Rows count from 0, so the row count is the first free row: with rows 0 to 3 in use, the
        // accessory goes into row 4.
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(popup, row, 1);
    } else if (dialog->layout()) {
        dialog->layout()->addWidget(label);
        dialog->layout()->addWidget(popup);
    }
    // After the file type, the last field of the panel's own rows, and
    // before the buttons.
    if (auto* types = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s))
        QWidget::setTabOrder(types, popup);
    // The child names belong to Qt's dialog internals. If one is not found, that step of the tab
    // order is skipped and the panel still works.
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s))
        QWidget::setTabOrder(popup, buttons);

    auto* nameField = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    QObject::connect(popup, &QComboBox::currentIndexChanged, dialog,
                     [dialog, nameField, changed = accessory.onSelectionChanged](int index) {
                         // The pop-up reports -1 when it has no current row, which is no selection
                         // to pass on.
                         if (!changed || index < 0)
                             return;
                         // Read from the field itself, so the callback sees what the user has
                         // typed so far. Without the field it gets an empty string.
                         const QString current = nameField ? nameField->text() : QString();
                         // Declared outside the guarded call: if the callback throws or returns no
                         // name, this stays empty and the typed name is left alone.
                         std::optional<QString> name;
                         respondSafely(u"save panel accessory", [&] { name = changed(index, current); });
                         if (name)
                             dialog->selectFile(*name);
                     });
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, popup, folders = m_folders, respond = std::move(onResponse)](int result) {
                         const std::optional<QString> path = chosenSavePath(*dialog, result);
                         if (path)
                             folders->remember(LastFolders::Kind::save, QFileInfo(*path).absolutePath());
                         if (!respond)
                             return;
                         // The pop-up is a child of the dialog, which still exists while finished
                         // is being handled. The index is reported for a cancelled panel too, next
                         // to an empty path.
                         const int index = popup->currentIndex();
                         respondSafely(u"save panel", [&] { respond(path, index); });
                     });

    showSaveDialog(*dialog);
}
