# The language model page's views. Each group lists its own files in a file
# of its own.
foreach(part card page)
    include(llm/${part}.cmake OPTIONAL)
endforeach()
