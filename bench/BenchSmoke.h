#pragma once

// What every benchmark shares about how it runs: the smoke mode and the
// machine's load.
//
// With MURMUR_BENCH_SMOKE=1 in the environment a benchmark takes its smallest
// input and one round, so that the test suite can run it in seconds and fail
// when it no longer starts or finishes; its figures then mean nothing. The
// environment is read rather than an argument because Google Benchmark's
// registrations run before main sees any.
//
// A figure taken on a loaded machine is only read right beside that load, so
// every benchmark prints /proc/loadavg when it starts and when it ends, with
// the number of online CPUs.

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

inline bool smokeMode() {
    static const bool smoke = [] {
        const char* value = std::getenv("MURMUR_BENCH_SMOKE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return smoke;
}

// The full size a benchmark measures, or its smoke size.
template <typename T>
T sized(T full, T smoke) {
    return smokeMode() ? smoke : full;
}

// Rounds, iterations or repetitions: one in smoke mode.
template <typename T>
T rounds(T full) {
    return smokeMode() ? T(1) : full;
}

// Whether a goal on a timed figure lets the benchmark succeed: always in
// smoke mode, whose figures mean nothing. Checks of what a run produced still
// count there.
inline bool timedGoalHolds(bool met) {
    return met || smokeMode();
}

// The first three fields of /proc/loadavg ("0.52 0.61 0.70"), or "unknown".
inline std::string loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return "unknown";
    char one[32] = {};
    char five[32] = {};
    char fifteen[32] = {};
    const int read = std::fscanf(file, "%31s %31s %31s", one, five, fifteen);
    std::fclose(file);
    if (read != 3)
        return "unknown";
    return std::string(one) + ' ' + five + ' ' + fifteen;
}

inline long onlineCpus() {
    return sysconf(_SC_NPROCESSORS_ONLN);
}

// "load 0.52 0.61 0.70 on 2 CPUs": to print beside a figure with a goal.
inline std::string loadNow() {
    return "load " + loadAverage() + " on " + std::to_string(onlineCpus()) + " CPUs";
}

// How many goal lines this program printed (bench::reportGoal and its
// kin count them), so that a benchmark that states none is told at its end.
inline int& goalLinesPrinted() {
    static int count = 0;
    return count;
}

// The line a benchmark that states no goal ends with; the smoke runs fail on it.
inline void sayWhenNoGoal(const char* name) {
    if (goalLinesPrinted() == 0)
        std::fprintf(stderr, "%s: no goal reported\n", name);
}

// Prints the load when made and again when it goes, for a benchmark with a
// main of its own: the first thing main makes. At the end it also says when
// no goal line was printed.
class MachineLoad {
public:
    // Named after the program, as the benchmark's target is.
    MachineLoad() : m_name(program_invocation_short_name) {
        std::printf("%s: at start %s%s\n", m_name, loadNow().c_str(), smokeMode() ? " (smoke run)" : "");
        std::fflush(stdout);
    }
    ~MachineLoad() {
        std::printf("%s: at end %s\n", m_name, loadNow().c_str());
        std::fflush(stdout);
        sayWhenNoGoal(m_name);
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    const char* m_name;
};

} // namespace bench
