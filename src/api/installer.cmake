# The command-line helper's copy in the data folder and the user's links to it.
target_sources(api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SymlinkLocalAPIHelperInstaller.cpp)
