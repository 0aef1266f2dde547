// Runs one test program as CTest starts it: in a process space of its own (a
// PID namespace with its own /proc, in a mount namespace of its own), with
// none of the caller's display, sound server or session bus in its
// environment and a runtime folder of its own. The test then sees only the
// processes, daemons and windows it starts itself, and those end with it.
//
//     test_launcher PROGRAM [ARGUMENTS...]
//
// The program is not the namespace's first process: a small init in front of
// it reaps the orphans its daemons leave, passes on the signals CTest sends,
// and reports how the program ended, so that this process ends the same way
// (the same exit code, or death by the same signal, which crash tests and
// abort() rely on). Where the namespaces cannot be made (no root, no rights
// to them) the program runs in the caller's process space, said on stderr.

#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <unistd.h>

namespace {

// Where a process finds the caller's display, sound server, session bus,
// accessibility bus or session manager.
constexpr const char* kCallersServices[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE",
    "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE", "PULSE_CLIENTCONFIG",
    "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE", "AT_SPI_BUS_ADDRESS",
    "SESSION_MANAGER", "XDG_SESSION_ID", "XDG_SEAT", "XDG_VTNR",
};

// The signals CTest (or a person at the terminal) may send to end a test.
constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// What the init sends back once the program has ended: its wait status.
constexpr int kNoSpace = -1;

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (int signal : kPassedOn)
        sigaddset(&set, signal);
    return set;
}

[[noreturn]] void runProgram(char** argv, const sigset_t& blocked) {
    for (int signal : kPassedOn)
        std::signal(signal, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    execvp(argv[0], argv);
    std::fprintf(stderr, "test_launcher: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// Waits for `child` while passing the signals on to `target`; its status.
int waitPassingSignals(pid_t child, pid_t target, const sigset_t& set, bool reapOthers) {
    for (;;) {
        siginfo_t info {};
        if (sigwaitinfo(&set, &info) < 0)
            continue;
        if (info.si_signo != SIGCHLD) {
            ::kill(target, info.si_signo);
            continue;
        }
        // One SIGCHLD may stand for several children that ended.
        for (;;) {
            int status = 0;
            const pid_t ended = waitpid(reapOthers ? -1 : child, &status, WNOHANG);
            if (ended <= 0)
                break;
            if (ended == child)
                return status;
        }
    }
}

// The first process of the new PID namespace.
[[noreturn]] void initOfTheSpace(char** argv, const sigset_t& set, int report, const char* runtime) {
    // The launcher is its parent: if it is killed, the whole space goes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Its own /proc, kept out of the caller's mount table; the runtime
    // folder in memory of its own, gone with the space however it ends.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 ||
        mount("tmpfs", runtime, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0) {
        const int failed = kNoSpace;
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(report, &failed, sizeof failed);
        [[maybe_unused]] const ssize_t said = write(report, &error, sizeof error);
        _exit(125);
    }
    const pid_t program = fork();
    if (program < 0)
        _exit(126);
    if (program == 0) {
        close(report);
        runProgram(argv, set);
    }
    const int status = waitPassingSignals(program, program, set, true);
    [[maybe_unused]] const ssize_t written = write(report, &status, sizeof status);
    // Leaving ends every process still in the space: the program's daemons.
    _exit(0);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

// Ends this process as the program ended.
[[noreturn]] void endAs(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The program has dumped its own core where it would.
        const rlimit none {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        _exit(128 + signal);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: test_launcher PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    for (const char* variable : kCallersServices)
        unsetenv(variable);
    const char* temporary = std::getenv("TMPDIR");
    char runtime[4096];
    std::snprintf(runtime, sizeof runtime, "%s/murmur-test-XXXXXX", temporary && *temporary ? temporary : "/tmp");
    if (mkdtemp(runtime) == nullptr) {
        std::fprintf(stderr, "test_launcher: cannot make a runtime folder: %s\n", std::strerror(errno));
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtime, 1);

    const sigset_t set = handledSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "test_launcher: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    // A raw clone, as fork does, but into new namespaces: this process stays
    // in the caller's, so that it can still start the program there when
    // the new ones turn out unusable.
    int error = 0;
    int status = 0;
    bool ran = false;
    const long init = syscall(SYS_clone, CLONE_NEWPID | CLONE_NEWNS | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (init == 0) {
        close(report[0]);
        initOfTheSpace(argv + 1, set, report[1], runtime);
    }
    close(report[1]);
    if (init < 0) {
        error = errno;
    } else {
        const int initStatus = waitPassingSignals(pid_t(init), pid_t(init), set, false);
        int reported = 0;
        if (read(report[0], &reported, sizeof reported) != ssize_t(sizeof reported)) {
            // The init died before the program ended (killed from outside).
            status = initStatus;
            ran = true;
        } else if (reported == kNoSpace) {
            if (read(report[0], &error, sizeof error) != ssize_t(sizeof error))
                error = EINVAL;
        } else {
            status = reported;
            ran = true;
        }
    }
    close(report[0]);
    if (!ran) {
        std::fprintf(stderr,
                     "test_launcher: no process space of its own (%s); the test sees this machine's processes\n",
                     std::strerror(error));
        const pid_t program = fork();
        if (program < 0) {
            std::fprintf(stderr, "test_launcher: fork: %s\n", std::strerror(errno));
            return 1;
        }
        if (program == 0)
            runProgram(argv + 1, set);
        status = waitPassingSignals(program, program, set, false);
    }
    nftw(runtime, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    endAs(status);
}
