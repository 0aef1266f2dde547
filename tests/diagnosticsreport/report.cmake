# The report and its receipt and meeting session lines.
target_sources(diagnostics_report_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsReportPrivacyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsReportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeetingSessionSummaryLineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TranscriptionReceiptLineTest.cpp)
# The privacy check reads the program's own app state.
target_link_libraries(diagnostics_report_tests PRIVATE state_test_support)
target_include_directories(diagnostics_report_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/state)
