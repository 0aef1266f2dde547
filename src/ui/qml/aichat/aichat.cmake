# The chat panel's views. Each group lists its own files in a file of its own.
foreach(part markdown conversation panel host)
    include(aichat/${part}.cmake OPTIONAL)
endforeach()
