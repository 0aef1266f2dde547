# The report and its receipt and meeting session lines.
target_sources(diagnostics_report_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsReportPrivacyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsReportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeetingSessionSummaryLineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TranscriptionReceiptLineTest.cpp)
