# The support context block and the report's head over fakes.
target_sources(diagnostics_report_tests PRIVATE SupportContextBuilderTest.cpp)
