#include "platform/dialogs/QtDialogService.h"

#include "core/Log.h"
#include "platform/dialogs/PortalFileChooser.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

void QtDialogService::chooseSaveLocation(const SavePanelSpec& panel, SaveResponse onResponse) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(panel.title);
    if (!panel.message.isEmpty())
        dialog->setLabelText(QFileDialog::LookIn, panel.message);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!panel.fileNamePatterns.isEmpty())
        dialog->setNameFilter(panel.fileNamePatterns.join(u' '));
    if (!panel.proposedFileName.isEmpty())
        dialog->selectFile(panel.proposedFileName);

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, respond = std::move(onResponse)](int result) {
        if (!respond)
            return;
        std::optional<QString> path;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
            path = QDir::cleanPath(QFileInfo(chosen.constFirst()).absoluteFilePath());
        respondSafely(u"save panel", [&] { respond(path); });
    });

    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
