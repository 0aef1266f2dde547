# The styled dropdown, the microphone dropdown over a private PulseAudio
# daemon, and the language dropdown with its pins and search.
target_sources(sidebar_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LanguageDropdownViewModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StyledDropdownViewModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StyledMicrophoneDropdownViewModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DropdownViewsTest.cpp)
target_include_directories(sidebar_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/audio/devices)
