// Writes the program's desktop entry, the one the program keeps current in
// the user's applications folder at each start, for the executable and into
// the applications folder given, and prints its path: the install's entry
// then reads as the program's own, which finds it current and leaves it be.

#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/instance/XdgApplicationEntry.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <installed executable> <applications folder>\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    try {
        const XdgApplicationEntry entry(ApplicationIdentifiers::kOwn.toString(), QFile::decodeName(argv[1]),
                                        QFile::decodeName(argv[2]));
        entry.keepCurrent();
        std::printf("%s\n", QFile::encodeName(entry.entryPath()).constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
