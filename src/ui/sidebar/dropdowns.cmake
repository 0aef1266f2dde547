# The settings' styled dropdowns: the generic one, the microphone's and the
# searchable language dropdown with its pins.
target_sources(ui PRIVATE
    sidebar/DropdownDisplayable.h sidebar/DropdownDisplayable.cpp
    sidebar/DropdownRowListModel.h sidebar/DropdownRowListModel.cpp
    sidebar/DropdownTexts.h
    sidebar/LanguageDropdownViewModel.h sidebar/LanguageDropdownViewModel.cpp
    sidebar/LanguagePins.h sidebar/LanguagePins.cpp
    sidebar/StyledDropdownViewModel.h sidebar/StyledDropdownViewModel.cpp
    sidebar/StyledMicrophoneDropdownViewModel.h sidebar/StyledMicrophoneDropdownViewModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE sidebar)
