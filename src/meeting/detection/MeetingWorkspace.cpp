#include "meeting/detection/MeetingWorkspace.h"
