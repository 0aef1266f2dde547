# The model, language and transcription methods over a state after start-up.
list(APPEND LOCALAPI_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalApiModelRoutesTest.cpp)
list(APPEND LOCALAPI_TEST_LINKS models $<TARGET_NAME_IF_EXISTS:virevid_model_gen>)
