# The build receipt beside the executable and the executable's own digest,
# which the status method awaits.
target_sources(diagnostics PRIVATE JsonBuildProvenance.cpp)
target_link_libraries(diagnostics PUBLIC QCoro6::Core)
