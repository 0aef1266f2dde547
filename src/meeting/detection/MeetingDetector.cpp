#include "meeting/detection/MeetingDetector.h"
