#include "meeting/coordinator/MeetingDetector.h"
