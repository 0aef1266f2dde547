// Test-only program for the cross-process tests of the speaker model store:
//   install <model folder> <archive> <description file>
//                     prints "waiting", checks the archive and installs it
//                     under the install lock, then prints "installed";
//   unpack <model folder> <archive> <description file>
//                     installs under the install lock, but once unzip has
//                     filled the staging folder prints "paused" and stops
//                     there until it is killed.
#include "core/FileOps.h"
#include "core/LinuxFileOps.h"
#include "core/Clock.h"
#include "fakes/core/ForwardingFileOps.h"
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
class PausingInUnpackFileOps final : public ForwardingFileOps {
public:
    int lstat(const char* path, struct stat* info) override {
        if (std::strstr(path, "/.DiarizerNemotron3-install-") && std::strstr(path, "/Nemotron3Diarizer")) {
            say("paused");
            for (;;)
                ::pause();
        }
        return ForwardingFileOps::lstat(path, info);
    }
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
