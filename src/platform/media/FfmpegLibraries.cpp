#include "platform/media/FfmpegLibraries.h"

#if !MURMUR_FFMPEG_AT_FIRST_USE

// Linked with the program: loaded at exec time, nothing to do.
void FfmpegLibraries::load() {}

#else

// Generated with the trampolines (src/platform/media/CMakeLists.txt).
extern "C" __attribute__((visibility("hidden"))) void murmur_ffmpeg_load_libraries();

void FfmpegLibraries::load() {
    murmur_ffmpeg_load_libraries();
}

#endif
