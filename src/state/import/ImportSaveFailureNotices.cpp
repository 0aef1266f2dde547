/*
 * Turns the failed save of an imported note into one text, puts it on the status line and then
 * either shows it in an alert or, while the note's batch is registered, stores it under the batch
 * identifier. A batch registers first, takes the stored text between files and unregisters at the
 * end. Both containers are references, so their owner sees each change.
 */
#include "state/import/ImportSaveFailureNotices.h"

#include "library/storage/location/LibraryUserTexts.h"
#include "platform/dialogs/DialogService.h"
#include "state/import/MediaImportTexts.h"
#include "state/library/imports/ImportRecoveryTexts.h"


ImportSaveFailureNotices::ImportSaveFailureNotices(QSet<QUuid>& activeBatches,
                                                   QHash<QUuid, QString>& deferredFailures, Hooks hooks,
                                                   DialogService& dialogs)
    : m_activeBatches(activeBatches), m_deferredFailures(deferredFailures), m_hooks(std::move(hooks)),
      m_dialogs(dialogs) {}

void ImportSaveFailureNotices::notifyAudioImportPersistFailure(const std::optional<QUuid>& batchID) {
    notify(Kind::audio, batchID);
}

void ImportSaveFailureNotices::notifyVideoImportPersistFailure(const std::optional<QUuid>& batchID) {
    notify(Kind::video, batchID);
}

QString ImportSaveFailureNotices::failureText() const {
    // A full disk is asked about first and so wins over a folder that needs reconnecting; a hook
    // that is not set counts as no.
    if (m_hooks.saveFailedForLackOfSpace && m_hooks.saveFailedForLackOfSpace())
        return kImportDiskFull.text();
    return recordingSaveFailureMessage(m_hooks.folderNeedsReconnect && m_hooks.folderNeedsReconnect());
}

void ImportSaveFailureNotices::notify(Kind kind, const std::optional<QUuid>& batchID) {
    const QString text = failureText();
    if (m_hooks.setStatusText)
        m_hooks.setStatusText(text);
    if (batchID && m_activeBatches.contains(*batchID)) {
        // The first failure of a batch is the one its alert tells.
        if (!m_deferredFailures.contains(*batchID))
            m_deferredFailures.insert(*batchID, text);
        // No alert here: the stored text waits until the batch takes it.
        return;
    }
    AlertSpec alert;
    alert.title = kind == Kind::audio ? kAudioImportFailedTitle.text() : kVideoImportFailedTitle.text();
    alert.message = text;
    alert.buttons = {kAudioImportFailedOK.text()};
    alert.style = AlertSpec::Style::warning;
    m_dialogs.showAlert(alert, [](int) {});
}

void ImportSaveFailureNotices::beginBatch(const QUuid& batchID) {
    m_activeBatches.insert(batchID);
}

std::optional<QString> ImportSaveFailureNotices::takeDeferredFailure(const QUuid& batchID) {
    const auto found = m_deferredFailures.constFind(batchID);
    if (found == m_deferredFailures.constEnd())
        return std::nullopt;
    // Copied out before the erase, which invalidates the iterator; a second take finds nothing
    // unless another file failed in between.
    QString text = *found;
    m_deferredFailures.erase(found);
    return text;
}

void ImportSaveFailureNotices::endBatch(const QUuid& batchID) {
    m_activeBatches.remove(batchID);
    m_deferredFailures.remove(batchID);
}
