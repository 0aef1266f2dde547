# The settings page: its view model and factory, the services it is made
# with, and the storage section's sizes per category. Each group of
# sections lists its own files in a file of its own.
target_sources(ui PRIVATE
    settings/SettingsPageServices.h
    settings/SettingsContentViewModel.h settings/SettingsContentViewModel.cpp
    settings/SettingsPageFactory.h settings/SettingsPageFactory.cpp
    settings/ManagedStorageSizeModel.h settings/ManagedStorageSizeModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE settings)
include(settings/sections.cmake)
include(settings/storage.cmake)
include(settings/categories.cmake)
include(settings/meeting.cmake)
include(settings/textservices.cmake)
include(settings/support.cmake)
