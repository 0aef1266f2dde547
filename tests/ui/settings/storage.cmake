# The storage section: the library folder, its notices and the clean-ups.
target_sources(settings_tests PRIVATE
    LibraryStorageSettingsActionsTest.cpp
    StorageSectionViewModelTest.cpp
    StorageSectionViewTest.cpp
    VirevidStateLibraryReloadTest.cpp)
