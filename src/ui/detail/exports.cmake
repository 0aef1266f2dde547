# The detail page's exports: transcript formats, subtitles and the audio.
target_sources(ui PRIVATE
    detail/DetailExportActions.h detail/DetailExportActions.cpp
    detail/DetailExportCompletions.h detail/DetailExportCompletions.cpp
    detail/DetailExportServices.h
    detail/DetailExportTexts.h)
