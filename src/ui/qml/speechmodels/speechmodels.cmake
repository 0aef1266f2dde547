# The speech model section's views. Each group lists its own files in a file
# of its own.
foreach(part slots cards popovers systemspeech section)
    include(speechmodels/${part}.cmake OPTIONAL)
endforeach()
