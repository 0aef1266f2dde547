# The main-thread stall reporter the watchdog feeds, over the stack sampler.
target_sources(diagnostics_report PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallReporter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SamplerMainThreadStackCapture.cpp)
# An object of its own: test programs that stand in for the sampler do not
# pull the signal handler and the unwinder in.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/SamplerMainThreadStackCapture.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
