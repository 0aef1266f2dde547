# The language model page and its cards. Each group lists its own files in a
# file of its own.
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE llm)
foreach(part card page)
    include(llm/${part}.cmake OPTIONAL)
endforeach()
