#pragma once

// FFmpeg's libraries and the hundred others they pull in are loaded on the
// first call into any of them, not with the program: loading them at exec
// time costs a cold start tens of milliseconds before the first frame. The
// program's FFmpeg functions are bound through trampolines here; the first
// one called loads the libraries (once, from any thread) and routes FFmpeg's
// log. A library that cannot be loaded ends the process, as a missing one
// ended it at exec time before.
class FfmpegLibraries {
public:
    // Loads them now (idempotent, thread-safe): off the GUI thread after the
    // first frame, so that the first recording or decode does not wait.
    static void load();
};
