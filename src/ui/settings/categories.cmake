# The storage section's category rows, legacy files and Recycle Bin entry.
target_sources(ui PRIVATE
    settings/StorageCategoriesViewModel.h settings/StorageCategoriesViewModel.cpp)
