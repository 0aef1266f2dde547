# The page: its scroll requests, recycle bin swap and focus, and both hosts.
target_sources(settings_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SettingsContentViewModelTest.cpp)
target_sources(settings_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SettingsContentViewTest.cpp)
target_sources(settings_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SettingsTextsTest.cpp)
target_compile_definitions(settings_tests PRIVATE MURMUR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
