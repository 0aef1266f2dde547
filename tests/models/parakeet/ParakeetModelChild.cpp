// Test-only program for the cross-process tests of the model install:
//   lock <folder>     prints "waiting", takes the install lock, prints
//                     "locked", and holds it until a line arrives on stdin;
//   install <target> <prefix> <source> <manifest>
//                     runs a full-hash staged install and stops after its
//                     first write, printing "paused", until it is killed.
#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void waitForLine() {
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("lock")) {
        say("waiting");
        withParakeetInstallLock(LinuxFileOps::shared(), args.at(2), [] {
            say("locked");
            waitForLine();
        });
        return 0;
    }
    if (args.size() == 6 && args.at(1) == QStringLiteral("install")) {
        FaultInjectingFileOps files;
        files.runAfter(FileOps::Op::write, [] {
            say("paused");
            for (;;)
                ::pause();
        });
        const ParakeetModelManifest manifest = ParakeetModelManifest::decodeValidated(readFileBytes(args.at(5)));
        installModelByStagedCopy(files, args.at(2), args.at(3), args.at(4), manifest, ModelIntegrityCheckMode::fullHash,
                                 {});
        say("installed");
        return 0;
    }
    return 2;
}
