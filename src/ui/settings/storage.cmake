# The storage section: the library folder, its notices and the clean-ups.
target_sources(ui PRIVATE
    settings/LibraryStorageSettingsActions.h settings/LibraryStorageSettingsActions.cpp
    settings/StorageSectionTexts.h
    settings/StorageSettingsActions.h
    settings/StorageSectionViewModel.h settings/StorageSectionViewModel.cpp)
