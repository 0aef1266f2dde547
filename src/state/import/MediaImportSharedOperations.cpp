/*
 * Helpers for the import paths: they judge a URL by the bytes of its path, build the text of a
 * stopped batch and show a failure alert that a coroutine can await.
 */
#include "state/import/MediaImportSharedOperations.h"

#include "import/CloudPlaceholderDownload.h"

#include "core/OneShotResult.h"
#include "platform/dialogs/DialogService.h"
#include "state/VirevidState.h"
#include "state/import/MediaImportTexts.h"

#include <QObject>
#include <QUrl>

#include <sys/stat.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

bool isICloudDrivePath(const QUrl& url) {
    return CloudPlaceholderDownload::isICloudDrivePath(fileSystemPathOf(url));
}

std::optional<UbiquitousDownloadingStatus> ubiquitousDownloadingStatus(const QUrl& url) {
    if (!url.isLocalFile())
        return std::nullopt;
    // The name's own bytes: a file whose name is no UTF-8 is still found.
    const QByteArray path = fileSystemPathOf(url);
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is current, while a directory or a
    // dangling link has no status.
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return UbiquitousDownloadingStatus::current;
}

QString appendImportBatchStoppedNotice(const QString& message, int count) {
    if (count < 1)
        return message;
    // With a count of 3, "%d" in the localised text becomes "3", placed after a blank line.
    return message + u"\n\n"_s + kImportBatchStoppedNotImported.text().replace(u"%d"_s, QString::number(count));
}

bool isImportPlaceholderText(const QString& text) {
    return VirevidState::isStatusPlaceholderText(text);
}

QCoro::Task<void> showAudioImportFailedAlert(DialogService& dialogs, QString detail) {
    // Shared by the alert's callback and this coroutine, so it lives until both have let go of it.
    auto dismissed = std::make_shared<OneShotResult<void>>();
    AlertSpec alert;
    alert.title = kAudioImportFailedTitle.text();
    alert.message = detail;
    alert.buttons = {kAudioImportFailedOK.text()};
    alert.style = AlertSpec::Style::warning;
    dialogs.showAlert(alert, [dismissed](int) { dismissed->resolve(); });
    QObject anchor;
    co_await dismissed->wait(anchor);
}
