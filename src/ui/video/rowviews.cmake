# What a cue row's view draws from its inputs, and the texts of the cue
# list's header and search bar.
target_sources(ui PRIVATE
    video/SubtitleSegmentEditRowModel.h video/SubtitleSegmentEditRowModel.cpp
    video/VideoTranscriptSearchTexts.h video/VideoTranscriptSearchTexts.cpp)
