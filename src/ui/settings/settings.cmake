# The settings page's models: the storage section's sizes per category.
target_sources(ui PRIVATE
    settings/ManagedStorageSizeModel.h settings/ManagedStorageSizeModel.cpp)
