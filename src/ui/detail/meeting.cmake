# A meeting note's page: the markers set during the meeting, and whether the
# other participants were recorded.
target_sources(ui PRIVATE
    detail/DetailMeetingMarkers.h detail/DetailMeetingMarkers.cpp
    detail/DetailMeetingServices.h
    detail/DetailMissingOtherSideAudio.h detail/DetailMissingOtherSideAudio.cpp)
