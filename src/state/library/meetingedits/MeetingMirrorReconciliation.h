#pragma once

class MeetingTranscriptStorage;
class VirevidState;

// Brings every meeting note that is behind its manifest forward to it (a
// manifest committed, the library save after it lost) and saves the library
// once when any note moved. One of the library's start-up repair steps, run
// again on a reload. GUI thread.
void reconcileMeetingMessageMirrors(VirevidState& state, MeetingTranscriptStorage& store);
