# The support context block and the report's head. The lines of the library,
# the models and the devices come in as functions from the composition root;
# only the Voice Typing log and its settings are read here directly.
target_sources(diagnostics_report PRIVATE SupportContextBuilder.cpp)
target_link_libraries(diagnostics_report PUBLIC voicetyping)
