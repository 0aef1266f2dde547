# The storage section's category rows, legacy files and Recycle Bin entry.
target_sources(ui PRIVATE
    settings/StorageCategoryTexts.h
    settings/StorageCategoriesViewModel.h settings/StorageCategoriesViewModel.cpp
    settings/StorageCategoryRowViewModel.h settings/StorageCategoryRowViewModel.cpp
    settings/StorageLegacyRowViewModel.h settings/StorageLegacyRowViewModel.cpp)
