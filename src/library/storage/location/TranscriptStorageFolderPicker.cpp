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
    if (const auto current = baseDirectoryURL())
        panel.startFolder = *current;
    else
        panel.startFolder = baseDirectoryPath();

    const auto finish = [completion](bool stored) {
        if (completion)
            completion(stored);
    };
    m_environment.dialogs.chooseFolder(panel, [guard = QPointer(this), finish](std::optional<QString> chosen) {
        if (!guard || !chosen || chosen->isEmpty()) {
            finish(false);
            return;
        }
        TranscriptStorage& storage = *guard;
        const TranscriptStorageEnvironment& environment = storage.m_environment;
        const QString target =
            resolveLibraryFolderChoice(*chosen, QStringView(murmurscribeFolder).toString(), environment.homePath, environment.fileOps);

        if (isInsideLegacyContainer(target, environment.legacyContainerPath)) {
            logLine(u"TranscriptStorage: ⚠️ Refused a storage folder inside the App Store build's container");
            if (environment.hostedByTestRunner) {
                finish(false);
                return;
            }
            AlertSpec alert;
            alert.title = kSelectDirectoryTitle.text();
            alert.message = kStorageContainerRefused.text();
            alert.buttons = {kOk.text()};
            alert.style = AlertSpec::Style::warning;
            environment.dialogs.showAlert(alert, [finish](int) { finish(false); });
            return;
        }

        if (const int error = createFolderWithParents(target, environment.fileOps)) {
            logLine(u"TranscriptStorage: ❌ Cannot write to "_s + redactedPath(target, environment.homePath) + u": "_s
                    + StorageFailure::posix(error).description);
            finish(false);
            return;
        }

        // The old folder gets every pending edit before the new one is named;
        // the save barrier keeps the old list out of the new folder until its
        // index has been loaded.
        if (environment.flushPendingSaves)
            environment.flushPendingSaves();
        storage.waitForPendingSaves();
        storage.saveBaseDirectory(target);
        finish(true);
    });
}
