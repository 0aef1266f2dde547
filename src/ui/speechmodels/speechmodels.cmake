# The speech model section of the settings page. Each group lists its own
# files in a file of its own.
target_sources(ui PRIVATE
    speechmodels/ModelCardInputs.h
    design/RunFromCopy.h)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE speechmodels)
foreach(part slots cards popovers systemspeech section)
    include(speechmodels/${part}.cmake OPTIONAL)
endforeach()
