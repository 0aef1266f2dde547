#pragma once

#include "meeting/detection/MeetingEvidenceSources.h"
#include "meeting/detection/MicProcessListing.h"

class AudioInputProcessSource;

// How a recording process is traced to an application on this machine:
// its parent from /proc/<pid>/stat; its application id from the file name of
// /proc/<pid>/exe by the executable table (a script's executable is its
// interpreter); its name, the executable's file name (no desktop entry
// names a helper process). Any thread.
MicProcessResolvers procMicProcessResolvers();

// The evidence capture's microphone function: the attribution over `source`
// with the resolvers above. `source` must outlive the function.
MicProcessEvidenceSource micProcessEvidenceOverProc(AudioInputProcessSource& source);
