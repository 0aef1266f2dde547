# The crash reporter: the prompt after a crash and the upload of the agreed
# reports over Qt Network.
target_sources(diagnostics_report PRIVATE
    CrashReporter.cpp
    QtNetworkCrashUploadTransport.cpp)
target_link_libraries(diagnostics_report PUBLIC Qt6::Network QCoro6::Core)
