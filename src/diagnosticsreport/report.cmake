# The privacy-safe diagnostics report and its receipt and meeting lines.
target_sources(diagnostics_report PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeetingSessionSummaryLine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TranscriptionReceiptLine.cpp)
target_link_libraries(diagnostics_report PUBLIC library meeting)
