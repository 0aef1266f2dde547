// Installs the crash handler, then crashes the way its first argument names:
// "segv", "bus", "ill", "fpe", "abrt", "trap", or "thread-segv" (a fault on a
// second thread). The second argument is the report folder; the rest are
// only there for the test to look for in the report.
#include "platform/crash/CrashHandler.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Kept out of line and volatile so that the compiler leaves each fault in.
[[gnu::noinline]] void crashBySegmentationFault() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

[[gnu::noinline]] void crashByBusError() {
    // A page of an empty file, past its end: touching it is a bus error.
    const int fd = ::memfd_create("empty-mapping", MFD_CLOEXEC);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED)
        std::_Exit(5);
    page[0] = 1;
}

[[gnu::noinline]] void crashByDivision() {
    // Both operands unknown: GCC turns 1 / x into a comparison.
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const char* kind = argv[1];
    const char* folder = argv[2];
    if (!CrashHandler::install({QString::fromLocal8Bit(folder), QStringLiteral("crash_handler_child"),
                                QStringLiteral("9.8.7")}))
        return 3;
    if (std::strcmp(kind, "segv") == 0)
        crashBySegmentationFault();
    else if (std::strcmp(kind, "bus") == 0)
        crashByBusError();
    else if (std::strcmp(kind, "ill") == 0)
        __builtin_trap();
    else if (std::strcmp(kind, "fpe") == 0)
        crashByDivision();
    else if (std::strcmp(kind, "abrt") == 0)
        std::abort();
    else if (std::strcmp(kind, "trap") == 0)
        ::raise(SIGTRAP);
    else if (std::strcmp(kind, "thread-segv") == 0)
        std::thread(crashBySegmentationFault).join();
    return 4;
}
