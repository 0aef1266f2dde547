/*
 * Builds the one cache of the process on first use.
 */
#include "meeting/ScreenRecordingPermissionCache.h"

ScreenRecordingPermissionCache& ScreenRecordingPermissionCache::shared() {
    static ScreenRecordingPermissionCache cache;
    return cache;
}
