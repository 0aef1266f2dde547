# The model, language and transcription methods over the state; they read
# the install states through the program's model manager.
target_sources(state PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiLanguageRoutes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiModelRoutes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiRouteSupport.cpp)
target_link_libraries(state PRIVATE models)
