# The stall reporter, driven by explicit ticks over a stand-in stack capture.
target_sources(diagnostics_report_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallReporterTest.cpp)
