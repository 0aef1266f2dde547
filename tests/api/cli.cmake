# The command-line helper's installer and the helper's own parts: its
# arguments and its client, against a socket of the test's own.
target_sources(api_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SymlinkLocalAPIHelperInstallerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelperArgumentsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelperOutputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiClientTest.cpp)
target_link_libraries(api_tests PRIVATE cli)
