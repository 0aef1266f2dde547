# "speakers.run" over a state after start-up, the real note host and a
# diarization manager on the unavailable runtime or the toy speaker model.
list(APPEND LOCALAPI_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeakerRoutesTest.cpp)
list(APPEND LOCALAPI_TEST_LINKS diarization speaker_alignment library_storage test_fakes_speaker_model)
