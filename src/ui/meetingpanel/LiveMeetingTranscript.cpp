/*
 * Shares the transcript read-only and signals its changes; a null pointer becomes an empty
 * transcript, so `transcript()` can dereference unchecked.
 */
#include "ui/meetingpanel/LiveMeetingTranscript.h"

#include <utility>

LiveMeetingTranscript::LiveMeetingTranscript(std::shared_ptr<const MeetingTranscript> transcript, QObject* parent)
    : QObject(parent),
      m_transcript(transcript ? std::move(transcript) : std::make_shared<const MeetingTranscript>()) {}

void LiveMeetingTranscript::publishChange() {
    Q_EMIT changed();
}
