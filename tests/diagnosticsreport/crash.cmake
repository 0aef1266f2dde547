# The crash reporter's decisions and uploads over fakes, and its transport
# against the loopback https server.
target_sources(diagnostics_report_tests PRIVATE
    CrashReporterTest.cpp
    QtNetworkCrashUploadTransportTest.cpp)
target_link_libraries(diagnostics_report_tests PRIVATE Qt6::Network)
