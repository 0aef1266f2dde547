#include "ui/settings/StorageLegacyRowViewModel.h"

#include "platform/workspace/Workspace.h"
#include "state/BackgroundQueue.h"
#include "ui/settings/StorageCategoryTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

StorageLegacyRowViewModel::StorageLegacyRowViewModel(BackgroundQueue& background, Workspace& workspace,
                                                     DocumentsFolder documentsFolder, QObject* parent)
    : QObject(parent), m_background(background), m_workspace(workspace),
      m_documentsFolder(std::move(documentsFolder)) {}

QString StorageLegacyRowViewModel::title() {
    return StorageCategoryTexts::kLegacyFiles.text();
}

QString StorageLegacyRowViewModel::description() {
    return StorageCategoryTexts::kLegacyFilesDescription.text();
}

QString StorageLegacyRowViewModel::sizeText() const {
    // As the category rows show theirs.
    return QLocale().formattedDataSize(m_storageSize, 1, QLocale::DataSizeSIFormat);
}

bool StorageLegacyRowViewModel::isLegacyFileName(const QString& name) {
    return name.startsWith(u"output_"_s) && (name.endsWith(u".wav"_s) || name.endsWith(u".m4a"_s));
}

qint64 StorageLegacyRowViewModel::legacyFilesSize(const QString& folder) {
    // Files only, not descending: a folder named like a recording has no
    // size of its own. A folder that cannot be listed lists nothing.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    qint64 total = 0;
    for (const QFileInfo& entry : entries) {
        if (isLegacyFileName(entry.fileName()))
            total += std::max<qint64>(entry.size(), 0);
    }
    return total;
}

void StorageLegacyRowViewModel::setOnScreen(bool onScreen) {
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    if (onScreen)
        measureLegacyFiles();
}

void StorageLegacyRowViewModel::measureLegacyFiles() {
    // Located here: the lookup is cheap and the function given need not be
    // safe off the GUI thread. Without a Documents folder the size shown
    // stays as it is.
    const std::optional<QString> folder = m_documentsFolder ? m_documentsFolder() : std::nullopt;
    if (!folder)
        return;
    // Overlapping measurements each report; the one that arrives last stays.
    const QPointer<StorageLegacyRowViewModel> self(this);
    m_background.submit([self, folder = *folder] {
        const qint64 total = legacyFilesSize(folder);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, total] {
                if (self)
                    self->setStorageSize(total);
            },
            Qt::QueuedConnection);
    });
}

void StorageLegacyRowViewModel::setStorageSize(qint64 bytes) {
    if (bytes == m_storageSize)
        return;
    m_storageSize = bytes;
    Q_EMIT storageSizeChanged();
}

void StorageLegacyRowViewModel::openDocumentsFolder() {
    if (const std::optional<QString> folder = m_documentsFolder ? m_documentsFolder() : std::nullopt)
        m_workspace.openFolder(*folder);
}
