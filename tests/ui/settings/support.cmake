# The Feedback & Support section and the acknowledgements page.
target_sources(settings_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SupportSectionFakes.h
    ${CMAKE_CURRENT_LIST_DIR}/FeedbackSettingsViewModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AcknowledgementsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SupportSettingsViewTest.cpp)
# The notices folder the build ships beside the program.
target_compile_definitions(settings_tests PRIVATE
    MURMUR_SHIPPED_NOTICES="${PROJECT_BINARY_DIR}/src/app/data/ThirdPartyNotices")
