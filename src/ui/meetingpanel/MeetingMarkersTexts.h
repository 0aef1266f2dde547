#pragma once

#include "core/LocalizedText.h"

#include <QString>

// The texts of the live panel's markers row and marker controls.
namespace MeetingMarkersTexts {

inline constexpr LocalizedText kTitle{"MeetingMarkers", "meeting_markers_title", "Meeting markers section title",
                                      "Markers"};
inline constexpr LocalizedText kAddMarker{"MeetingMarkers", "meeting_add_marker", "Add meeting marker",
                                          "Add Marker"};
inline constexpr LocalizedText kMarkerAdded{"MeetingMarkers", "meeting_marker_added", "Marker added confirmation",
                                            "Marker Added"};
inline constexpr LocalizedText kAddMarkerHelp{"MeetingMarkers", "meeting_add_marker_help",
                                              "Add a timestamped meeting marker",
                                              "Add a timestamped marker at this point of the meeting"};
// The marker count; the key is its own English format.
inline constexpr LocalizedText kCount{"MeetingMarkers", "%lld"};

// The count through its format, with the one integer in place of "%lld".
QString countText(qsizetype count);

} // namespace MeetingMarkersTexts
