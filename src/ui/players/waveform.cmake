# The waveform of a note's audio: its bars read from the file on the thread
# pool, and the in-memory cache of the files opened last.
target_sources(ui PRIVATE
    players/WaveformCache.h players/WaveformCache.cpp
    players/WaveformDataGenerator.h players/WaveformDataGenerator.cpp)
