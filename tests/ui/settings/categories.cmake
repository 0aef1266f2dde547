# The storage section's category rows, legacy files and Recycle Bin entry.
target_sources(settings_tests PRIVATE
    StorageCategoryRowViewModelTest.cpp
    StorageLegacyRowViewModelTest.cpp
    StorageCategoryRowsViewTest.cpp)
