#pragma once

#include <QString>

// The program's own crash reports. install() prepares, while the process is
// still sound, everything a report needs (folder, names, build id, version,
// system, buffers, an alternate signal stack) and takes SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT and SIGTRAP. On a crash the handler uses only
// async-signal-safe calls: it writes one report under a hidden name in the
// folder, renames it to "<executable>-<UTC yyyy-MM-dd-HHmmss>.ips", restores
// the default action and raises the signal again, so the process still dies
// by it. The report holds the process and thread ids, the signal, the build,
// the system and up to 64 frames as image file name plus offset: never a
// path, an argument or the environment.
namespace CrashHandler {

struct Identity {
    // Absolute; made (mode 0700) by the first crash that needs it, so that
    // installing touches no file.
    QString reportsFolder;
    // The report's file name prefix: the executable's own file name.
    QString executableName;
    QString version;
};

// Once per process, on the first thread, before other threads start: the
// alternate stack serves the thread that installs. A second call does
// nothing and answers false, as does a call whose folder or name is unusable.
bool install(const Identity& identity);

// Frames a report holds at most.
inline constexpr int kMaxFrames = 64;

} // namespace CrashHandler
