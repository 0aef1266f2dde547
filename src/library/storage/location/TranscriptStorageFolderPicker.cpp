/*
 * Lets the user choose a new library folder and switches the settings to it. The choice is mapped
 * to a target folder, which must pass the container and place rules, is created, and is then
 * judged again as an existing folder; after that the old library is written out and the new path
 * saved. The outcomes end in finish, with true for a saved folder alone. The work runs in the
 * dialog's callback, which can come after the storage object is gone.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "library/storage/StorageFailure.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "platform/dialogs/DialogService.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

void TranscriptStorage::selectStorageDirectory(std::function<void(bool)> completion) {
    FolderPanelSpec panel;
    panel.title = kSelectDirectoryTitle.text();
    panel.message = kSelectDirectoryMessage.text();
    // With no reachable folder the picker starts from the stored path, which may be empty or name
    // a disconnected drive.
    if (const auto current = baseDirectoryURL())
        panel.startFolder = *current;
    else
        panel.startFolder = baseDirectoryPath();

    const auto finish = [completion](bool stored) {
        if (completion)
            completion(stored);
    };
    m_environment.dialogs.chooseFolder(panel, [guard = QPointer(this), finish](std::optional<QString> chosen) {
        // A destroyed storage object, a cancelled dialog and an empty choice end here, before
        // guard is dereferenced.
        if (!guard || !chosen || chosen->isEmpty()) {
            finish(false);
            return;
        }
        TranscriptStorage& storage = *guard;
        const TranscriptStorageEnvironment& environment = storage.m_environment;
        FileOps& ops = environment.fileOps;
        // The steps below work on target, not on the choice: for /mnt/data it is the library's own
        // folder inside /mnt/data.
        const QString target =
            resolveLibraryFolderChoice(*chosen, QStringView(murmurscribeFolder).toString(), environment.homePath, ops);

        // Captures by reference because it runs before this callback returns. The alert's callback
        // may run later and so copies finish; the caller hears of the refusal when the alert is
        // answered.
        const auto refuse = [&](const QString& logText, const LocalizedText& message) {
            logLine(logText);
            if (environment.hostedByTestRunner) {
                finish(false);
                return;
            }
            AlertSpec alert;
            alert.title = kSelectDirectoryTitle.text();
            alert.message = message.text();
            alert.buttons = {kOk.text()};
            alert.style = AlertSpec::Style::warning;
            environment.dialogs.showAlert(alert, [finish](int) { finish(false); });
        };
        const auto refuseFolder = [&](const QString& reason) {
            refuse(u"TranscriptStorage: ⚠️ Refused a storage folder (reason=%1)"_s.arg(reason),
                   kStorageFolderRefused);
        };

        // Stricter than start-up, which can go on using a library already in the container: a new
        // choice there is refused whatever state it is in.
        if (isInsideLegacyContainerFolder(target, environment.legacyContainerPath)) {
            refuse(u"TranscriptStorage: ⚠️ Refused a storage folder inside the App Store build's container"_s,
                   kStorageContainerRefused);
            return;
        }
        // The rules the start-up applies to the stored folder, so that no
        // folder is taken here that the next launch would set aside. The
        // place is judged before anything is created there.
        const TemporaryPrefixes temporaryPrefixes =
            temporaryPrefixesSeenFromHome(environment.temporaryPath, environment.homePath, ops);
        if (const auto refusal = libraryPlaceRefusal(target, temporaryPrefixes, ops)) {
            refuseFolder(*refusal);
            return;
        }

        if (const int error = createFolderWithParents(target, ops)) {
            logLine(u"TranscriptStorage: ❌ Cannot write to "_s + redactedPath(target, environment.homePath) + u": "_s
                    + StorageFailure::posix(error).description);
            finish(false);
            return;
        }
        // The folder exists by now, so the folder itself can be judged and not just its place.
        if (const auto refusal = libraryFolderRefusal(target, temporaryPrefixes, ops)) {
            refuseFolder(*refusal);
            return;
        }

        // The old folder gets every pending edit before the new one is named;
        // the save barrier keeps the old list out of the new folder until its
        // index has been loaded.
        if (environment.flushPendingSaves)
            environment.flushPendingSaves();
        storage.writeIndexWhole();
        // This also clears a stored bookmark, which would otherwise be tried before the new path
        // if the user chose the default folder.
        storage.saveBaseDirectory(target);
        finish(true);
    });
}
