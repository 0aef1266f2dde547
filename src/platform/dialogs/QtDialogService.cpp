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
    return QMessageBox::Warning;
}

// The response runs inside the event loop: nothing may escape it.
template <typename Respond>
void respondSafely(QStringView what, Respond&& respond) {
    try {
        respond();
    } catch (const std::exception& error) {
        logLine(u"Dialogs", u"%1 response failed: %2"_s.arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"Dialogs", u"%1 response failed"_s.arg(what));
    }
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
        respondSafely(u"alert", [&] { respond(index); });
    });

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
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!panel.startFolder.isEmpty())
        dialog->setDirectory(panel.startFolder);

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, respond = std::move(onResponse)](int result) {
        if (!respond)
            return;
        std::optional<QString> folder;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
            folder = QDir::cleanPath(QDir(chosen.constFirst()).absolutePath());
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
void chooseFilesInOwnPanel(const FilePanelSpec& panel, DialogService::FilesResponse onResponse) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(panel.title);
    dialog->setLabelText(QFileDialog::LookIn, panel.message);
    dialog->setFileMode(panel.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // One filter with every pattern, so that all offered files show at once.
    if (!panel.fileNamePatterns.isEmpty())
        dialog->setNameFilter(panel.fileNamePatterns.join(u' '));

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, respond = std::move(onResponse)](int result) {
        if (!respond)
            return;
        QList<QUrl> files;
        if (result == QDialog::Accepted) {
            for (const QUrl& chosen : dialog->selectedUrls()) {
                if (chosen.isLocalFile() && !chosen.path().isEmpty())
                    files.append(chosen);
            }
        }
        respondSafely(u"file panel", [&] { respond(files); });
    });

    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void QtDialogService::chooseFiles(const FilePanelSpec& panel, FilesResponse onResponse) {
    if (!m_portalBus)
        m_portalBus = QDBusConnection::sessionBus();
    // No bus at all: no portal to wait for.
    if (!m_portalBus->isConnected()) {
        chooseFilesInOwnPanel(panel, std::move(onResponse));
        return;
    }
    PortalFileChooser::open(*m_portalBus, panel,
                            [panel, respond = std::move(onResponse)](PortalFileChooser::Outcome outcome,
                                                                    QList<QUrl> files) mutable {
                                if (outcome == PortalFileChooser::Outcome::unavailable) {
                                    chooseFilesInOwnPanel(panel, std::move(respond));
                                    return;
                                }
                                if (respond)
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
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    return dialog;
}

// The filter and the proposed name go in once the dialog has its final
// form: switching to Qt's own widgets rebuilds the dialog's contents.
void proposeSaveName(QFileDialog& dialog, const SavePanelSpec& panel) {
    if (!panel.fileNamePatterns.isEmpty())
        dialog.setNameFilter(panel.fileNamePatterns.join(u' '));
    if (!panel.proposedFileName.isEmpty())
        dialog.selectFile(panel.proposedFileName);
}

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
    proposeSaveName(*dialog, panel);

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, respond = std::move(onResponse)](int result) {
        if (!respond)
            return;
        const std::optional<QString> path = chosenSavePath(*dialog, result);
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
    proposeSaveName(*dialog, panel);

    auto* label = new QLabel(accessory.label, dialog);
    label->setObjectName(u"savePanelAccessoryLabel"_s);
    auto* popup = new QComboBox(dialog);
    popup->setObjectName(u"savePanelAccessory"_s);
    popup->setAccessibleName(accessory.label);
    popup->setFocusPolicy(Qt::StrongFocus);
    for (const std::optional<QString>& item : accessory.items) {
        if (item)
            popup->addItem(*item);
        else
            popup->insertSeparator(popup->count());
    }
    if (accessory.selectedIndex >= 0 && accessory.selectedIndex < popup->count())
        popup->setCurrentIndex(accessory.selectedIndex);
    label->setBuddy(popup);

    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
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
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s))
        QWidget::setTabOrder(popup, buttons);

    auto* nameField = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    QObject::connect(popup, &QComboBox::currentIndexChanged, dialog,
                     [dialog, nameField, changed = accessory.onSelectionChanged](int index) {
                         if (!changed || index < 0)
                             return;
                         const QString current = nameField ? nameField->text() : QString();
                         std::optional<QString> name;
                         respondSafely(u"save panel accessory", [&] { name = changed(index, current); });
                         if (name)
                             dialog->selectFile(*name);
                     });
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, popup, respond = std::move(onResponse)](int result) {
                         if (!respond)
                             return;
                         const std::optional<QString> path = chosenSavePath(*dialog, result);
                         const int index = popup->currentIndex();
                         respondSafely(u"save panel", [&] { respond(path, index); });
                     });

    showSaveDialog(*dialog);
}
