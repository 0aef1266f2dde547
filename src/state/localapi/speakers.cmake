# "speakers.run" over the app-wide state and the diarization manager, which
# the state otherwise only sees through its activity interface.
target_sources(state PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SpeakerRoutes.cpp)
target_link_libraries(state PRIVATE diarization)
