// Test-only program for the cross-process tests of the speaker model store:
//   install <model folder> <archive> <spec file>
//                     prints "waiting", checks the archive and installs it
//                     under the install lock, then prints "installed";
//   unpack <model folder> <archive> <spec file>
//                     installs under the install lock, but once unzip has
//                     filled the staging folder prints "paused" and stops
//                     there until it is killed.
#include "core/FileOps.h"
#include "core/LinuxFileOps.h"
#include "core/Clock.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "speakers/store/Nemotron3ModelStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The real calls, except that the first look at an unpacked file inside a
// staging folder stops the process: unzip has run, the check after it has
// not, and the test can kill it at that point.
class PausingInUnpackFileOps final : public FileOps {
public:
    int open(const char* path, int flags, mode_t mode) override { return m_real.open(path, flags, mode); }
    ssize_t read(int fd, void* buffer, size_t size) override { return m_real.read(fd, buffer, size); }
    ssize_t write(int fd, const void* data, size_t size) override { return m_real.write(fd, data, size); }
    int fsync(int fd) override { return m_real.fsync(fd); }
    int close(int fd) override { return m_real.close(fd); }
    int rename(const char* from, const char* to) override { return m_real.rename(from, to); }
    int renameNoReplace(const char* from, const char* to) override { return m_real.renameNoReplace(from, to); }
    int unlink(const char* path) override { return m_real.unlink(path); }
    int unlinkat(int directoryFd, const char* name, int flags) override {
        return m_real.unlinkat(directoryFd, name, flags);
    }
    int stat(const char* path, struct stat* info) override { return m_real.stat(path, info); }
    int lstat(const char* path, struct stat* info) override {
        if (std::strstr(path, "/.DiarizerNemotron3-install-") && std::strstr(path, "/Nemotron3Diarizer")) {
            say("paused");
            for (;;)
                ::pause();
        }
        return m_real.lstat(path, info);
    }
    int fstat(int fd, struct stat* info) override { return m_real.fstat(fd, info); }
    int mkdir(const char* path, mode_t mode) override { return m_real.mkdir(path, mode); }
    int access(const char* path, int mode) override { return m_real.access(path, mode); }
    char* realpath(const char* path, char* resolved) override { return m_real.realpath(path, resolved); }
    int fchmod(int fd, mode_t mode) override { return m_real.fchmod(fd, mode); }
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override {
        return m_real.statx(directoryFd, path, flags, mask, info);
    }
    ssize_t pread(int fd, void* buffer, size_t size, off_t offset) override {
        return m_real.pread(fd, buffer, size, offset);
    }
    int flock(int fd, int operation) override { return m_real.flock(fd, operation); }
    int renameExchange(const char* from, const char* to) override { return m_real.renameExchange(from, to); }

private:
    LinuxFileOps m_real;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString modelFolder = args.at(2);
    const QString archive = args.at(3);
    const Nemotron3ModelSpec spec = nemotron3SpecFromJson(nemotron3TestFileBytes(args.at(4)));
    try {
        if (args.at(1) == QStringLiteral("install")) {
            Nemotron3ModelStore store(LinuxFileOps::shared(), SystemClock::shared(), QString());
            say("waiting");
            store.installUnderLock(modelFolder, archive, spec);
            say("installed");
            return 0;
        }
        if (args.at(1) == QStringLiteral("unpack")) {
            PausingInUnpackFileOps files;
            Nemotron3ModelStore store(files, SystemClock::shared(), QString());
            store.installUnderLock(modelFolder, archive, spec);
            say("installed");
            return 0;
        }
    } catch (const std::exception& error) {
        std::printf("failed %s\n", error.what());
        return 1;
    }
    return 2;
}
