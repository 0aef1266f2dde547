# The storage section: the library folder and its notices, the clean-ups.
target_sources(ui PRIVATE
    settings/StorageSettingsActions.h
    settings/StorageSectionViewModel.h settings/StorageSectionViewModel.cpp)
