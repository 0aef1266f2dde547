pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Ui

// The section alone, as wide as the page's column.
MeetingRecordingSection {
    width: 640
}
