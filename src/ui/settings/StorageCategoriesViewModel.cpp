/*
 * Builds the rows of the storage card and hands out the labels they share. The constructor passes
 * each row just the services it needs, and afterwards the rows work on their own; this class
 * forwards no calls or signals between them.
 */
#include "ui/settings/StorageCategoriesViewModel.h"

#include "state/ManagedAudioStorageCategory.h"
#include "ui/mainwindow/RecycleBinTexts.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/StorageCategoryRowViewModel.h"
#include "ui/settings/StorageCategoryTexts.h"
#include "ui/settings/StorageLegacyRowViewModel.h"

namespace {

// Keeps the four category rows wired alike, so they differ only in their category. The services
// are const here, yet their reference members still give the mutable objects that a row stores.
StorageCategoryRowViewModel* makeStorageCategoryRow(ManagedAudioStorageCategory category,
                                                    const SettingsPageServices& services, QObject* parent) {
    return new StorageCategoryRowViewModel(category, services.state, services.storageSizes, services.dialogs, parent);
}

} // namespace

// The QObject base is built first, so "this" is already usable as the parent that deletes the
// rows.
StorageCategoriesViewModel::StorageCategoriesViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent),
      m_recordings(makeStorageCategoryRow(ManagedAudioStorageCategory::recorded, services, this)),
      m_meetings(makeStorageCategoryRow(ManagedAudioStorageCategory::meeting, services, this)),
      m_importedAudio(makeStorageCategoryRow(ManagedAudioStorageCategory::importedAudio, services, this)),
      m_videoExtractedAudio(makeStorageCategoryRow(ManagedAudioStorageCategory::videoExtractedAudio, services, this)),
      m_legacy(new StorageLegacyRowViewModel(services.background, services.workspace, services.documentsFolder, this)) {}

// The constant is named after its key; the wording shown is "Open in File Manager".
QString StorageCategoriesViewModel::openFolderText() {
    return StorageCategoryTexts::kOpenInFinder.text();
}

QString StorageCategoriesViewModel::showFolderText() {
    return StorageCategoryTexts::kShowInFinder.text();
}

// The dots in the wording fit the action: the row's confirmDeleteAll asks before anything is
// deleted.
QString StorageCategoriesViewModel::deleteAllText() {
    return StorageCategoryTexts::kDeleteAll.text();
}

// Borrowed from the Recycle Bin's navigation item, so both places show the same name.
QString StorageCategoriesViewModel::recycleBinText() {
    return RecycleBinTexts::kNavigationItem.text();
}
