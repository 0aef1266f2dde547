# The audio player strip of a note's page: its view model over the page's
# playback and the waveform it loads.
target_sources(ui PRIVATE
    players/WaveformLoader.h
    players/WaveformPlayerViewModel.h players/WaveformPlayerViewModel.cpp
    players/WaveformPlayerViewTexts.h)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE players)
