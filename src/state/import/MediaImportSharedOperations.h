#pragma once

#include "core/FileURLBytes.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>

#include <optional>

class DialogService;
class QUrl;

// Small operations the import paths share. GUI thread.

// Where a file stands with a cloud provider that fetches files on demand.
enum class UbiquitousDownloadingStatus { current, downloaded, notDownloaded };

// The path names an iCloud Drive location or placeholder ("Mobile
// Documents", "com~apple~CloudDocs" or ".icloud" anywhere in it, case
// sensitive). Such paths only reach this system from copied libraries and
// links, but the import treats them as the other systems do.
bool isICloudDrivePath(const QUrl& url);

// This system has no downloading-status value: file systems that fetch on
// demand (FUSE, GVfs, network mounts) do so on read. An existing regular
// file is therefore current; anything else has no status.
std::optional<UbiquitousDownloadingStatus> ubiquitousDownloadingStatus(const QUrl& url);

// The message, and below it how many files the stopped batch left out;
// the message alone for a count below 1.
QString appendImportBatchStoppedNotice(const QString& message, int count);

// A status placeholder of a note, no transcript.
bool isImportPlaceholderText(const QString& text);

// A warning with "audio.import.failed.title", the detail and one OK button;
// ends when the user dismisses it.
QCoro::Task<void> showAudioImportFailedAlert(DialogService& dialogs, QString detail);
