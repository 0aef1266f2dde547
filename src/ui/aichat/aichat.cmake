# The chat beside a note's transcript: the answer's Markdown, the
# conversation, the panel and its host on the detail page. Each group lists
# its own files in a file of its own.
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE aichat)
foreach(part markdown conversation panel host)
    include(aichat/${part}.cmake OPTIONAL)
endforeach()
