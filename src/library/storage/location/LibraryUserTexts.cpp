/*
 * Builds the texts and alerts a user sees about the library folder, and turns a picked folder into
 * the one to use. Wording comes from text constants, and the functions add only the path or the
 * optional second part. The path helpers show a folder relative to the home and keep log lines
 * redacted. Nothing here creates or changes a folder.
 */
#include "library/storage/location/LibraryUserTexts.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/storage/location/LibraryPaths.h"
#include "platform/dialogs/DialogService.h"

using namespace Qt::Literals::StringLiterals;

QString recordingSaveFailureMessage(bool reconnect) {
    QString text = kRecordingSaveFailed.text();
    if (reconnect)
        text += u" — "_s + kStorageReconnectTitle.text();
    return text;
}

QString libraryPathDisplayText(const QString& path, const QString& homePath) {
    if (path.isEmpty())
        return kNoDirectory.text();
    QString home = homePath;
    // Trailing slashes would break the comparison below. The size test keeps a lone "/" for the
    // root check.
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    // A home at the root would turn every path into "~".
    if (home.isEmpty() || home == u"/")
        return path;
    // With the home "/home/al", "/home/al/Lib" becomes "~/Lib", while "/home/alice" stays whole
    // because of the added slash.
    if (path == home || path.startsWith(home + u'/'))
        return u"~"_s + path.mid(home.size());
    return path;
}

QString resolveLibraryFolderChoice(const QString& chosenFolder, const QString& folderName, const QString& homePath,
                                   FileOps& ops) {
    const QString chosen = standardisedPath(chosenFolder);
    const QString last = chosen.mid(chosen.lastIndexOf(u'/') + 1);
    // Picking the library folder itself must not add a second level of the same name, which
    // isNestedLibraryFolder would detect. The user's spelling is kept: with the name "Lib",
    // "/x/lib" is returned as it is and "/x" becomes "/x/Lib".
    if (last.compare(folderName, Qt::CaseInsensitive) == 0) {
        logLine(u"TranscriptStorage: ✅ 用户选择的文件夹名为 Murmurscribe，直接使用: "_s + redactedPath(chosen, homePath));
        return chosen;
    }
    const QString sub = standardisedPath(chosen + u'/' + folderName);
    // The check only selects the log line. The same path is returned whether or not the folder
    // exists.
    if (isDirectory(sub, ops))
        logLine(u"TranscriptStorage: ✅ 发现现有 Murmurscribe 子文件夹，使用: "_s + redactedPath(sub, homePath));
    else
        logLine(u"TranscriptStorage: 📁 新位置，将创建: "_s + redactedPath(sub, homePath));
    return sub;
}

bool isInsideDocumentsFolder(const QString& path, const QString& documentsPath) {
    return isPathBelow(path, documentsPath);
}

void showDocumentsAccessDeniedAlert(DialogService& dialogs) {
    AlertSpec alert;
    alert.title = kDocumentsAccessDeniedTitle.text();
    alert.message = kDocumentsAccessDeniedMessage.text();
    alert.buttons = {kDocumentsAccessDeniedDismiss.text()};
    alert.style = AlertSpec::Style::warning;
    // With a single button there is no choice to act on, so the answer is ignored.
    dialogs.showAlert(alert, [](int) {});
}

void showLibraryFolderRefusedAlert(DialogService& dialogs, const QString& shownPath) {
    AlertSpec alert;
    alert.title = kLibraryFolderRefusedTitle.text();
    // The path is shown exactly as passed, so any shortening, as in libraryPathDisplayText, is up
    // to the caller.
    alert.message = kLibraryFolderRefusedMessage.text().arg(shownPath);
    alert.buttons = {kOk.text()};
    alert.style = AlertSpec::Style::warning;
    dialogs.showAlert(alert, [](int) {});
}

void openFilesAndFoldersPrivacySettings() {
    logLine(u"Storage", u"files and folders privacy settings: not applicable on this system");
}
